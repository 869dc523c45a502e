# What gif_pictures.py and apng_pictures.py share: the command line, writing the made files,
# and the reference decoding through python's imaging library.
#
#   <script> make FOLDER      writes the files, prints their names one a line
#   <script> make FOLDER bench  writes the benchmark's animation instead
#   <script> decode FILE...   writes FILE.ref beside each file the library reads: the frames
#                             as it composes them; then the script's peer tools write their
#                             own decodings of all the files in one batch (FILE.tool.ref in
#                             the same layout, and for GIF FILE.timing)
#
# A .ref file: one text line "width height loop frames" (loop -1 when the file gives no
# loop count), then per frame a text line with its duration in milliseconds and
# width x height x 4 bytes of red, green, blue, alpha. A file the library refuses, or whose
# screen it grows for a frame beyond it, gets no .ref: the tests check it on their own.

import os
import sys

from PIL import Image


def write_files(folder, names, files, extension):
    """Writes the writer's files (name -> bytes) beside those already named; prints all."""
    for name, data in sorted(files.items()):
        with open(os.path.join(folder, name + extension), 'wb') as f:
            f.write(data)
        names.append(name + extension)
    for name in names:
        print(name)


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
    """make(folder, bench) writes the test files, or the benchmark's when bench is set;
    tool_references(paths) writes the peer tools' decodings of all the files at once."""
    if len(sys.argv) >= 3 and sys.argv[1] == 'make':
        os.makedirs(sys.argv[2], exist_ok=True)
        make(sys.argv[2], 'bench' in sys.argv[3:])
    elif len(sys.argv) >= 3 and sys.argv[1] == 'decode':
        for path in sys.argv[2:]:
            decode(path)
        tool_references(sys.argv[2:])
    else:
        sys.exit(f'usage: {os.path.basename(sys.argv[0])} make FOLDER [bench] | decode FILE...')
