// Runs the rasterizer's command line once per group of arguments, the groups separated by
// "--", in one JVM: the same conversion as one rasterizer run per group, without starting
// a JVM for each. Run as a source file (java RasterizeEach.java ...) with the rasterizer's
// class path.

import java.util.ArrayList;
import java.util.List;
import org.apache.batik.apps.rasterizer.Main;

public class RasterizeEach {
    public static void main(String[] args) {
        List<String> group = new ArrayList<>();
        for (String arg : args) {
            if (arg.equals("--")) {
                run(group);
                group.clear();
            } else {
                group.add(arg);
            }
        }
        run(group);
    }

    static void run(List<String> group) {
        if (!group.isEmpty()) new Main(group.toArray(new String[0])).execute();
    }
}
