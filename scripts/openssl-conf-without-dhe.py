#!/usr/bin/python3
"""Writes an OpenSSL configuration that is the one in force with finite-field DHE left out.

    openssl-conf-without-dhe.py ACTIVE OUT

OUT includes ACTIVE and then changes only what it must, so that every section and setting
of ACTIVE (providers, protocol bounds, groups, signature algorithms) stays in force:
  - each system_default section that ACTIVE's init section reaches (through every ssl_conf
    module entry) gets a CipherString, which OpenSSL applies after the section's own
    cipher strings: the last of those (or DEFAULT) followed by :!kDHE:!kDHEPSK;
  - a link that ACTIVE lacks (no openssl_conf, no ssl_conf, no system_default) is added,
    and nothing is replaced.
ACTIVE is read with OpenSSL's own parser (libcrypto's NCONF), includes, continuation lines
and variables as OpenSSL reads them. Then OUT is read back the same way and compared
section by section: anything other than those additions is an error (exit 1).
Used by scripts/hardened-tls-check.sh.
"""

import ctypes
import ctypes.util
import sys


class _Value(ctypes.Structure):
    _fields_ = [('section', ctypes.c_char_p), ('name', ctypes.c_char_p), ('value', ctypes.c_char_p)]


_lib = ctypes.CDLL(ctypes.util.find_library('crypto') or 'libcrypto.so.3')
_lib.NCONF_new.restype = ctypes.c_void_p
_lib.NCONF_new.argtypes = [ctypes.c_void_p]
_lib.NCONF_free.argtypes = [ctypes.c_void_p]
_lib.NCONF_load.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_long)]
_lib.NCONF_get_section.restype = ctypes.c_void_p
_lib.NCONF_get_section.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
_lib.NCONF_get_section_names.restype = ctypes.c_void_p
_lib.NCONF_get_section_names.argtypes = [ctypes.c_void_p]
_lib.OPENSSL_sk_num.argtypes = [ctypes.c_void_p]
_lib.OPENSSL_sk_value.restype = ctypes.c_void_p
_lib.OPENSSL_sk_value.argtypes = [ctypes.c_void_p, ctypes.c_int]
_lib.OPENSSL_sk_free.argtypes = [ctypes.c_void_p]


def load(path):
    """Every section of the file as OpenSSL reads it: {name: [(key, value), ...]} in order."""
    conf = _lib.NCONF_new(None)
    line = ctypes.c_long(0)
    if _lib.NCONF_load(conf, path.encode(), ctypes.byref(line)) != 1:
        sys.exit(f'openssl-conf-without-dhe.py: OpenSSL cannot read {path} (line {line.value})')
    names = _lib.NCONF_get_section_names(conf)
    sections = {}
    for i in range(_lib.OPENSSL_sk_num(names) if names else 0):
        name = ctypes.cast(_lib.OPENSSL_sk_value(names, i), ctypes.c_char_p).value.decode()
        values = _lib.NCONF_get_section(conf, name.encode())
        sections[name] = [
            (v.name.decode(), v.value.decode())
            for v in (_Value.from_address(_lib.OPENSSL_sk_value(values, j)) for j in range(_lib.OPENSSL_sk_num(values)))
        ] if values else []
    if names:
        _lib.OPENSSL_sk_free(names)  # the stack only; the names belong to the configuration
    sections.setdefault('default', [])
    _lib.NCONF_free(conf)
    return sections


def last(pairs, key):
    values = [value for name, value in pairs if name == key]
    return values[-1] if values else None


def command(name):
    # OpenSSL applies "2.Groups" as Groups: it skips what stands before the first dot.
    return name.split('.', 1)[-1]


def module(name):
    # And runs "ssl_conf.first" as the module ssl_conf: the name up to the last dot.
    return name.rsplit('.', 1)[0]


def escape(value):
    return value.replace('\\', '\\\\').replace('$', '\\$')


def additions(sections):
    """{section: [(key, value), ...]} to append, so that DHE is left out wherever OpenSSL looks."""
    add = {}

    def link(section, key, new):
        value = last(sections.get(section, []), key)
        if value is None:
            add.setdefault(section, []).append((key, new))
            sections.setdefault(new, [])
            return [new]
        return [value]

    init = link('default', 'openssl_conf', 'qv_hardened_init')[0]
    ssl = [value for name, value in sections.get(init, []) if module(name) == 'ssl_conf']
    if not ssl:
        ssl = link(init, 'ssl_conf', 'qv_hardened_ssl')
    for ssl_section in ssl:
        for system_default in link(ssl_section, 'system_default', 'qv_hardened_default'):
            ciphers = [value for name, value in sections.get(system_default, []) if command(name) == 'CipherString']
            base = ciphers[-1] if ciphers else 'DEFAULT'
            add.setdefault(system_default, []).append(('CipherString', base + ':!kDHE:!kDHEPSK'))
    return add


def main():
    active, out = sys.argv[1], sys.argv[2]
    before = load(active)
    add = additions({name: list(pairs) for name, pairs in before.items()})
    with open(out, 'w') as f:
        f.write(f'# The configuration in force ({active}) with finite-field DHE left out of its cipher lists.\n')
        f.write(f'.include {active}\n')
        for section, pairs in add.items():
            f.write(f'[ {section} ]\n')
            for key, value in pairs:
                f.write(f'{key} = {escape(value)}\n')
    after = load(out)
    # What OpenSSL reads from OUT: ACTIVE's sections with the additions and nothing else.
    expected = {name: [pair for pair in pairs if (name, pair[0]) not in {(s, k) for s, ps in add.items() for k, _ in ps}]
                + add.get(name, []) for name, pairs in before.items()}
    for name, pairs in add.items():
        expected.setdefault(name, pairs)
    wrong = sorted(name for name in set(expected) | set(after) if expected.get(name) != after.get(name))
    if wrong:
        for name in wrong:
            print(f'openssl-conf-without-dhe.py: section {name} of {out} differs: '
                  f'{after.get(name)} where {expected.get(name)}', file=sys.stderr)
        sys.exit(1)


if __name__ == '__main__':
    main()
