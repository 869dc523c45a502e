# What gif_pictures.py and apng_pictures.py share: the command line, writing the made files,
# and the reference decoding through python's imaging library.
#
#   <script> make FOLDER [tools]  writes the files and prints their names one a line; beside
#                                 each file the library reads it writes FILE.ref, the frames as
#                                 the library composes them; with "tools" the script's peer
#                                 tools then write their own decodings of all the files in one
#                                 batch (FILE.tool.ref in the same layout, for GIF FILE.timing)
#   <script> make FOLDER bench    writes the benchmark's files instead, prints their names
#
# A .ref file: one text line "width height loop frames" (loop -1 when the file gives no
# loop count), then per frame a text line with its duration in milliseconds and
# width x height x 4 bytes of red, green, blue, alpha. A file the library refuses, or whose
# screen it grows for a frame beyond it, gets no .ref: the tests check it on their own.

import os
import sys

from PIL import Image


def write_files(folder, names, files, extension):
    """Writes the writer's files (name -> bytes); returns their names after those given."""
    for name, data in sorted(files.items()):
        with open(os.path.join(folder, name + extension), 'wb') as f:
            f.write(data)
        names.append(name + extension)
    return names


def decode(path):
    try:
        im = Image.open(path)
        loop = im.info.get('loop', -1)
        size = im.size
        chunks = []
        # A default image outside an animated PNG's animation is the library's frame 0; it is
        # no frame of the animation.
        first = 1 if im.info.get('default_image') else 0
        for index in range(first, getattr(im, 'n_frames', 1)):
            im.seek(index)
            if im.size != size:
                return
            chunks.append(b'%d\n' % int(im.info.get('duration', 0)) + im.convert('RGBA').tobytes())
    except Exception:
        return
    with open(path + '.ref', 'wb') as f:
        f.write(b'%d %d %d %d\n' % (size[0], size[1], loop, len(chunks)))
        f.write(b''.join(chunks))


def main(make, tool_references):
    """make(folder, bench) writes the test files, or the benchmark's when bench is set, and
    returns their names; tool_references(paths) writes the peer tools' decodings of all the
    files at once."""
    if len(sys.argv) < 3 or sys.argv[1] != 'make':
        sys.exit(f'usage: {os.path.basename(sys.argv[0])} make FOLDER [tools | bench]')
    folder = sys.argv[2]
    os.makedirs(folder, exist_ok=True)
    bench = 'bench' in sys.argv[3:]
    names = make(folder, bench)
    print('\n'.join(names))
    if bench:
        return
    paths = [os.path.join(folder, name) for name in names]
    for path in paths:
        decode(path)
    if 'tools' in sys.argv[3:] and tool_references is not None:
        tool_references(paths)
