# What the seed scripts of the HTML fuzz targets share: finding the public conformance
# cases beside the source tree, writing a corpus without repeats, and leaving out the seeds
# that a list names as adding no coverage to the others.
import hashlib
import os
import subprocess
import tempfile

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


def seed_hash(seed):
    """The name the fuzzer gives a corpus file: the SHA-1 of its bytes in hex."""
    return hashlib.sha1(seed).hexdigest()


def read_hashes(path):
    """The hashes listed in the file at path, one a line ('#' starts a comment); none when the
    file is absent."""
    if not os.path.exists(path):
        return set()
    with open(path) as f:
        return {line.split('#')[0].strip() for line in f} - {''}


def write_seeds(out, seeds, skip=frozenset()):
    """Writes each distinct seed once, as seed1, seed2, ... in the folder out, except those
    whose hash is in skip."""
    os.makedirs(out, exist_ok=True)
    seen = set()
    for seed in seeds:
        if seed in seen:
            continue
        seen.add(seed)
        if seed_hash(seed) in skip:
            continue
        with open(os.path.join(out, 'seed%d' % len(seen)), 'wb') as f:
            f.write(seed)


def write_redundant(path, fuzzer, seeds, kept_folders, group, header):
    """Lists in the file at path the hashes of the seeds that add no edge to the coverage of
    the others and of the files in kept_folders: the fuzzer's merge (edges only, no hit
    counts) over all of them keeps the rest. A group (group(seed) gives its key) whose every
    seed would go keeps its first. header: the file's comment lines."""
    with tempfile.TemporaryDirectory() as work:
        everything, kept = os.path.join(work, 'all'), os.path.join(work, 'kept')
        write_seeds(everything, seeds)
        os.makedirs(kept)
        subprocess.run([fuzzer, '-merge=1', '-use_counters=0', '-rss_limit_mb=2048', kept, everything] +
                       list(kept_folders), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        covering = set(os.listdir(kept))
    redundant, groups_kept, firsts = [], set(), {}
    for seed in dict.fromkeys(seeds):
        key = group(seed)
        firsts.setdefault(key, seed)
        if seed_hash(seed) in covering:
            groups_kept.add(key)
    for seed in dict.fromkeys(seeds):
        key = group(seed)
        if seed_hash(seed) not in covering and (key in groups_kept or firsts[key] != seed):
            redundant.append(seed_hash(seed))
    with open(path, 'w') as f:
        f.write(header)
        f.writelines(h + '\n' for h in sorted(set(redundant)))
    return len(redundant)
