# What the seed scripts of the HTML fuzz targets share: finding the public conformance
# cases beside the source tree, and writing a corpus without repeats.
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, '..', '..', '..'))


def conformance_folder(name):
    """The folder html5lib-tests/<name> of the shared test data, or None when it is absent."""
    roots = [os.environ.get('QUENVAIL_TESTDATA', ''), os.path.join(ROOT, '..', 'shared', 'testdata'),
             os.path.join(ROOT, '..', '..', 'shared', 'testdata')]
    for root in roots:
        folder = os.path.join(root, 'html5lib-tests', name)
        if root and os.path.isdir(folder):
            return folder
    return None


def write_seeds(out, seeds):
    """Writes each distinct seed once, as seed1, seed2, ... in the folder out."""
    os.makedirs(out, exist_ok=True)
    seen = set()
    for seed in seeds:
        if seed in seen:
            continue
        seen.add(seed)
        with open(os.path.join(out, 'seed%d' % len(seen)), 'wb') as f:
            f.write(seed)
