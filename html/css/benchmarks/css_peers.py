#!/usr/bin/python3
"""Parses one style sheet with the two peers of the CSS parser benchmark and prints their
MB/s (medians of timed runs), one "name figure" a line, then the numbers of rules and
declarations tinycss2 found (tinycss2-rules, tinycss2-declarations):

  css-tree  node-css-tree's parse with values left unparsed (css_tree_parse.js beside this);
  tinycss2  python3-tinycss2: parse_stylesheet, then parse_declaration_list over the block
            of every qualified rule and parse_rule_list over the block of every at-rule
            but the ones that hold declarations, as the benchmark does with ours.

usage: css_peers.py SHEET [RUNS]
"""
import os
import subprocess
import sys
import time

import tinycss2

HERE = os.path.dirname(os.path.abspath(__file__))
DECLARATION_AT_RULES = {'font-face', 'page'}


def parse_tinycss2(text):
    """The numbers of rules and of declarations in the sheet."""
    rules = declarations = 0
    pending = [tinycss2.parse_stylesheet(text, skip_comments=True, skip_whitespace=True)]
    while pending:
        for rule in pending.pop():
            if rule.type == 'error':
                continue
            rules += 1
            if rule.content is None:
                continue
            if rule.type == 'qualified-rule' or rule.lower_at_keyword in DECLARATION_AT_RULES:
                items = tinycss2.parse_declaration_list(rule.content, skip_comments=True, skip_whitespace=True)
                declarations += sum(1 for item in items if item.type == 'declaration')
            else:
                pending.append(tinycss2.parse_rule_list(rule.content, skip_comments=True, skip_whitespace=True))
    return rules, declarations


def median_rate(size, seconds):
    seconds = sorted(seconds)
    return size / seconds[len(seconds) // 2] / 1e6


def main():
    path = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    with open(path, encoding='utf-8') as f:
        text = f.read()
    size = len(text.encode('utf-8'))

    env = dict(os.environ, NODE_PATH='/usr/share/nodejs')
    node = subprocess.run(['node', os.path.join(HERE, 'css_tree_parse.js'), path, str(runs)], env=env,
                          capture_output=True, text=True, check=True)
    print('css-tree %s' % node.stdout.strip())

    # The python parser is two orders slower: a few runs give a steady median.
    seconds = []
    for _ in range(max(1, min(runs, 3))):
        start = time.perf_counter()
        rules, declarations = parse_tinycss2(text)
        seconds.append(time.perf_counter() - start)
    print('tinycss2 %.3f' % median_rate(size, seconds))
    # What the python parser found, for the benchmark to hold its own parse to.
    print('tinycss2-rules %d' % rules)
    print('tinycss2-declarations %d' % declarations)


if __name__ == '__main__':
    main()
