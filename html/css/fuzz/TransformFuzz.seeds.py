# Writes the starting corpus of the transform fuzz target: transform lists of every function
# (first byte even) and transform-origins (first byte odd).
import os
import sys

TRANSFORMS = [
    "translate(10px, 5%) translatex(1em) translatey(2rem) translate3d(1px, 2px, 3px)",
    "scale(2) scalex(.5) scaley(-1) scale3d(1, 2, 3) scale(1e30, 1e30)",
    "rotate(0.5turn) rotatez(3.14159rad) rotate3d(0, 0, -1, 30deg) rotatex(60deg) rotatey(100grad)",
    "skew(10deg, 20deg) skewx(1rad) skewy(-.5turn)",
    "matrix(1, 2, 3, 4, 5, 6) matrix3d(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16) perspective(100px)",
    "translate(calc(1px + (2px)), 3zz), scale(1e-45) rotate(1e30turn",
]
ORIGINS = ["top left", "right", "10px 20px 5px", "bottom 1e30px", "center\tcenter"]


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for index, text in enumerate(TRANSFORMS):
        with open(os.path.join(folder, "transform-%02d" % index), "wb") as f:
            f.write(b"\x00" + text.encode())
    for index, text in enumerate(ORIGINS):
        with open(os.path.join(folder, "origin-%02d" % index), "wb") as f:
            f.write(b"\x01" + text.encode())


if __name__ == "__main__":
    main()
