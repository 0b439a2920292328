#!/usr/bin/env python3
"""Builds the two sets of real misspellings that bench/suggest measures on.

  suggest_sets.py DICTIONARY OUTDIR

DICTIONARY is a TELVARN word list (CR LF lines, Ctrl-Z end).  Writes to OUTDIR:
  tuning.tsv    codespell's dictionary.txt: pairs wrong->right whose wrong word
                is 2 to 16 ASCII letters, not in DICTIONARY, with exactly one
                right word, which is in DICTIONARY
  heldout.tsv   the same filter over the pairs of lintian's spelling
                corrections, misspell-fixer's rules and LibreOffice's English
                autocorrect list, less every wrong word that codespell's
                dictionary.txt holds at all
  swap.tsv      the tuning pairs whose wrong word is the right one with two
                neighbouring letters swapped; swap-heldout.tsv the same of the
                held-out set
  twoword-codespell.tsv
                codespell's pairs whose one right is two words of DICTIONARY
                (a one-letter word of English counts), the wrong word of 2 to
                30 ASCII letters
  twoword-heldout.tsv
                the same of lintian's, misspell-fixer's and LibreOffice's
                pairs, less the wrong words codespell holds
  *.txt         the wrong words alone, one a line, as a document
The 25 two-word cases of bench/suggest_twoword.tsv are a table kept by hand, the cases the two-word corrections were built for.
"""
import re
import sys

CODESPELL = "/usr/lib/python3/dist-packages/codespell_lib/data/dictionary.txt"
LINTIAN = "/usr/share/lintian/data/spelling/corrections"
LIBREOFFICE = "/usr/lib/libreoffice/share/autocorr/acor_en-US.dat"
MISSPELL_FIXER = ["/usr/share/misspell-fixer/rules/safe.%d.sed" % i for i in range(4)]

WORD = re.compile(r"^[a-z]{2,16}$")


def read_dictionary(path):
    data = open(path, "rb").read().split(b"\x1a")[0].decode("latin-1")
    return set(line for line in data.split("\r\n") if line)


def codespell_pairs():
    for line in open(CODESPELL, encoding="utf-8"):
        line = line.rstrip("\n")
        if "->" not in line:
            continue
        wrong, right = line.split("->", 1)
        rights = [r.strip() for r in right.split(",") if r.strip()]
        yield wrong.strip(), rights


def lintian_pairs():
    for line in open(LINTIAN, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#") or "||" not in line:
            continue
        wrong, right = line.split("||", 1)
        yield wrong.strip(), [right.strip()]


def misspell_fixer_pairs():
    rule = re.compile(r"^s/\\b([A-Za-z']+)\\b/([A-Za-z' ]+)/g$")
    for path in MISSPELL_FIXER:
        for line in open(path, encoding="utf-8", errors="replace"):
            m = rule.match(line.strip())
            if m and m.group(1).islower():
                yield m.group(1), [m.group(2)]


def libreoffice_pairs():
    import html
    import zipfile
    listing = zipfile.ZipFile(LIBREOFFICE).read("DocumentList.xml").decode("utf-8")
    entry = re.compile(r'block-list:abbreviated-name="([^"]*)" block-list:name="([^"]*)"')
    for wrong, right in entry.findall(listing):
        yield html.unescape(wrong), [html.unescape(right)]


def keep(pairs, dictionary, excluded):
    out = {}
    for wrong, rights in pairs:
        if not WORD.match(wrong) or wrong in dictionary or wrong in excluded:
            continue
        if len(rights) != 1 or rights[0] not in dictionary:
            continue
        out.setdefault(wrong, rights[0])
    return out


def is_swap(wrong, right):
    if len(wrong) != len(right):
        return False
    diff = [i for i in range(len(wrong)) if wrong[i] != right[i]]
    return (len(diff) == 2 and diff[1] == diff[0] + 1 and wrong[diff[0]] == right[diff[1]]
            and wrong[diff[1]] == right[diff[0]])


TWO_WORD = re.compile(r"^[a-z]{2,30}$")


def keep_two_words(pairs, dictionary, excluded):
    out = {}
    for wrong, rights in pairs:
        if not TWO_WORD.match(wrong) or wrong in dictionary or wrong in excluded:
            continue
        if len(rights) != 1:
            continue
        parts = rights[0].split(" ")
        if len(parts) == 2 and all(p in dictionary or p in ("a", "i") for p in parts):
            out.setdefault(wrong, rights[0])
    return out


def write(pairs, outdir, name):
    with open("%s/%s.tsv" % (outdir, name), "w") as f:
        for wrong in sorted(pairs):
            f.write("%s\t%s\n" % (wrong, pairs[wrong]))
    with open("%s/%s.txt" % (outdir, name), "w") as f:
        for wrong in sorted(pairs):
            f.write(wrong + "\n")


def main():
    dictionary = read_dictionary(sys.argv[1])
    outdir = sys.argv[2]
    tuning = keep(codespell_pairs(), dictionary, set())
    all_codespell = set(w for w, _ in codespell_pairs())
    heldout = keep(list(lintian_pairs()) + list(misspell_fixer_pairs()) + list(libreoffice_pairs()), dictionary, all_codespell)
    write(tuning, outdir, "tuning")
    write(heldout, outdir, "heldout")
    write({w: r for w, r in tuning.items() if is_swap(w, r)}, outdir, "swap")
    write({w: r for w, r in heldout.items() if is_swap(w, r)}, outdir, "swap-heldout")
    two = keep_two_words(codespell_pairs(), dictionary, set())
    write(two, outdir, "twoword-codespell")
    others = list(lintian_pairs()) + list(misspell_fixer_pairs()) + list(libreoffice_pairs())
    two_heldout = keep_two_words(others, dictionary, all_codespell)
    write(two_heldout, outdir, "twoword-heldout")
    print("tuning %d pairs, held-out %d pairs, swaps %d, two-word %d + %d" %
          (len(tuning), len(heldout), sum(1 for w, r in tuning.items() if is_swap(w, r)),
           len(two), len(two_heldout)))


main()
