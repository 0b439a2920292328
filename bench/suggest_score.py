#!/usr/bin/env python3
"""Scores suggestions against a set of pairs.

  suggest_score.py PAIRS.tsv FORMAT < OUTPUT

FORMAT is json (misfix --json), ispell (the -a protocol of aspell and
hunspell: "& w n o: s1, s2" or "# w o") or nuspell (its own lines
"& Wrong: w. How about: s1, s2" and "# Wrong: w. No suggestions.").
Prints: pairs, top-1, top-5, any-rank (percent), suggestions per word.
"""
import json
import sys


def read_pairs(path):
    pairs = {}
    for line in open(path):
        wrong, right = line.rstrip("\n").split("\t")
        pairs[wrong] = right
    return pairs


def from_json(stream):
    got = {}
    for line in stream:
        o = json.loads(line)
        got.setdefault(o["checked"], o["suggestions"])
    return got


def from_ispell(stream, words):
    got = {}
    replies = []
    for line in stream:
        line = line.rstrip("\n")
        if line.startswith("@(#)") or line == "":
            continue
        replies.append(line)
    for line in replies:
        if line.startswith("&"):
            head, rest = line.split(":", 1)
            got[head.split()[1]] = [s.strip() for s in rest.split(",") if s.strip()]
        elif line.startswith("#"):
            got[line.split()[1]] = []
    return got


def from_nuspell(stream):
    got = {}
    for line in stream:
        line = line.rstrip("\n")
        at = line.find("Wrong: ")
        if at < 0:
            continue
        rest = line[at + 7:]
        if ". How about: " in rest:
            word, s = rest.split(". How about: ", 1)
            got[word] = [x.strip() for x in s.split(",") if x.strip()]
        else:
            got[rest.split(".")[0]] = []
    return got


def main():
    pairs = read_pairs(sys.argv[1])
    if sys.argv[2] == "json":
        got = from_json(sys.stdin)
    elif sys.argv[2] == "nuspell":
        got = from_nuspell(sys.stdin)
    else:
        got = from_ispell(sys.stdin, list(pairs))
    n = len(pairs)
    top1 = top5 = anyrank = count = 0
    for wrong, right in pairs.items():
        s = [x.lower() for x in got.get(wrong, [])]
        count += len(s)
        if s[:1] == [right]:
            top1 += 1
        if right in s[:5]:
            top5 += 1
        if right in s:
            anyrank += 1
    print("%d\t%.1f\t%.1f\t%.1f\t%.1f" % (n, 100.0 * top1 / n, 100.0 * top5 / n,
                                          100.0 * anyrank / n, count / n))


main()
