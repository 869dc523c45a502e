// Build-time tool: writes the MAC vendor database blob from the IEEE registry listings.
//   quenvail_make_vendor_blob -o <output> <listing.csv>...
// The listings' order decides among prefixes listed twice (the first wins). The output
// is written beside the target and renamed into place, so a failed run leaves none.

#include "resources/tools/VendorBlobBuilder.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    using namespace quenvail::resources;
    std::string output;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else
            inputs.push_back(arg);
    }
    if (output.empty() || inputs.empty()) {
        std::cerr << "usage: " << argv[0] << " -o <output> <listing.csv>...\n";
        return 2;
    }
    try {
        std::vector<std::string> warnings;
        TVendorBlobSummary summary;
        const auto blob = BuildVendorBlobFromFiles(inputs, ReproducibleStamp(inputs), warnings, &summary);
        for (const auto& w : warnings) std::cerr << "warning: " << w << "\n";

        const std::string temp = output + ".tmp";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
            out.close();
            if (!out) throw std::runtime_error("Cannot write " + temp);
        }
        if (std::rename(temp.c_str(), output.c_str()) != 0) throw std::runtime_error("Cannot rename " + temp);
        std::cout << "MAC vendor database: " << blob.size() << " bytes, " << summary.NameCount << " names, "
                  << summary.KeyCount36 << " 36-bit, " << summary.KeyCount28 << " 28-bit and " << summary.KeyCount24
                  << " 24-bit prefixes\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << "\n";
        return 1;
    }
}
