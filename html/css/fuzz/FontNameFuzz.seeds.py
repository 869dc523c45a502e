# Writes the starting corpus of the font name fuzz target: small fonts made with python's
# fonttools (names in several scripts) and the first 64 KiB of a few installed fonts.
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ORACLE = os.path.join(HERE, "..", "tests", "font_name_oracle.py")
INSTALLED = [
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    subprocess.run([sys.executable, ORACLE, "make", folder], check=True)
    for index, path in enumerate(INSTALLED):
        if os.path.exists(path):
            with open(path, "rb") as f, open(os.path.join(folder, "installed-%d" % index), "wb") as out:
                out.write(f.read(65536))


if __name__ == "__main__":
    main()
