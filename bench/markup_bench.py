#!/usr/bin/env python3
"""The work of bench/markup: the documents gathered, the misspellings
planted, every system run, the tables printed.

    markup_bench.py MISFIX WORK MAN_SAMPLE
"""
import gzip
import os
import random
import re
import subprocess
import sys
import time

MISFIX, WORK, MAN_SAMPLE = sys.argv[1], sys.argv[2], int(sys.argv[3])
ENV = dict(os.environ, LC_ALL="C.UTF-8", XDG_DATA_HOME=os.path.join(WORK, "nohome"))
KINDS = ["markdown", "html", "tex", "man"]
ASPELL_MODE = {"markdown": "markdown", "html": "html", "tex": "tex", "man": "nroff"}
HUNSPELL_FLAG = {"markdown": [], "html": ["-H"], "tex": ["-t"], "man": ["-n"]}
PLANTED_DOCS = 30
NON_ENGLISH_CARDS = re.compile(r"^(cs|de|fr|pl|pt-br|ru|sk)-")


def read_maybe_gz(path):
    with open(path, "rb") as f:
        data = f.read()
    return gzip.decompress(data) if path.endswith(".gz") else data


def utf8(data):
    try:
        data.decode("utf-8")
        return True
    except UnicodeDecodeError:
        return False


def candidates():
    """The documents' paths by kind, in a fixed order."""
    found = {k: [] for k in KINDS}
    for top in ["/usr/share/doc"]:
        for d, _, files in os.walk(top):
            for f in files:
                name = f[:-3] if f.endswith(".gz") else f
                ext = name.rsplit(".", 1)[-1].lower() if "." in name else ""
                if ext in ("md", "markdown"):
                    found["markdown"].append(os.path.join(d, f))
                elif ext in ("html", "htm"):
                    found["html"].append(os.path.join(d, f))
                elif ext in ("tex", "latex") and "cplusplusus" not in name:
                    found["tex"].append(os.path.join(d, f))
    for d, _, files in os.walk("/usr/share/emacs"):
        if d.endswith("/etc/refcards"):
            for f in files:
                if f.endswith(".tex") and not NON_ENGLISH_CARDS.match(f):
                    found["tex"].append(os.path.join(d, f))
    pages = []
    for section in range(1, 10):
        d = "/usr/share/man/man%d" % section
        if os.path.isdir(d):
            pages += [os.path.join(d, f) for f in os.listdir(d)]
    found["man"] = pages
    for k in found:
        found[k].sort()
    return found


def gather():
    """The documents copied into WORK/docs/KIND, each under a name that keeps
    its extension (a .latex file as .tex): UTF-8, 200 bytes to 4 MB, no
    manual page that only names another (.so)."""
    docs = {k: [] for k in KINDS}
    for kind, paths in candidates().items():
        if kind == "man":
            rng = random.Random(1)
            rng.shuffle(paths)
        os.makedirs(os.path.join(WORK, "docs", kind), exist_ok=True)
        for path in paths:
            if kind == "man" and len(docs[kind]) >= MAN_SAMPLE:
                break
            try:
                data = read_maybe_gz(path)
            except (OSError, EOFError, gzip.BadGzipFile):
                continue
            if not 200 <= len(data) <= 4 << 20 or not utf8(data) or b"\0" in data:
                continue
            if kind == "man" and data.lstrip().startswith(b".so "):
                continue
            base = os.path.basename(path)
            base = base[:-3] if base.endswith(".gz") else base
            if base.endswith(".latex"):
                base = base[:-len(".latex")] + ".tex"
            out = os.path.join(WORK, "docs", kind, "%04d-%s" % (len(docs[kind]), base))
            with open(out, "wb") as f:
                f.write(data)
            docs[kind].append(out)
    return docs


# ---- the systems -----------------------------------------------------------

LISTED = re.compile(rb"^(.*):(\d+):(\d+): (.*):$")


def misfix(files, mode=None):
    """Flagged words by file, folded."""
    by_file = {f: set() for f in files}
    for i in range(0, len(files), 400):
        args = [MISFIX, "-l", "-n", "0", "--no-personal", "-d", os.path.join(WORK, "TELVARN.LIS")]
        if mode:
            args.append("--mode=" + mode)
        out = subprocess.run(args + files[i:i + 400], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, env=ENV).stdout
        for line in out.splitlines():
            m = LISTED.match(line)
            if m:
                by_file[m.group(1).decode()].add(m.group(4).decode("utf-8", "replace").lower())
    return by_file


def aspell(files, mode):
    by_file = {}
    for f in files:
        with open(f, "rb") as doc:
            out = subprocess.run(["aspell", "list", "--mode=" + mode, "--encoding=utf-8",
                                  "--master=" + os.path.join(WORK, "wl.rws")],
                                 stdin=doc, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 env=ENV).stdout
        by_file[f] = {w.lower() for w in out.decode("utf-8", "replace").split()}
    return by_file


def hunspell(files, flags):
    by_file = {}
    for f in files:
        out = subprocess.run(["hunspell", "-l", "-i", "utf-8", "-d", os.path.join(WORK, "wl")] + flags + [f],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=ENV).stdout
        by_file[f] = {w.lower() for w in out.decode("utf-8", "replace").split()}
    return by_file


def union(by_file):
    words = set()
    for s in by_file.values():
        words |= s
    return words


# ---- planted misspellings --------------------------------------------------

def misspellings(count):
    """Words of the list with two inner letters swapped, that are no word of
    it: as many as asked, distinct, in a fixed order."""
    with open(os.path.join(WORK, "wl.txt")) as f:
        words = [w.strip() for w in f]
    known = set(words)
    rng = random.Random(7)
    pool = [w for w in words if 7 <= len(w) <= 12 and w.isalpha()]
    rng.shuffle(pool)
    made = []
    for w in pool:
        i = rng.randrange(1, len(w) - 2)
        m = w[:i] + w[i + 1] + w[i] + w[i + 2:]
        if m != w and m not in known and m not in made:
            made.append(m)
        if len(made) == count:
            break
    return made


def plant(kind, text, prose, code):
    """The document with the prose words where its kind reads prose, and
    the code words in its code, URLs, tags and comments."""
    p = "%s and %s here." % tuple(prose)
    if kind == "markdown":
        head = ""
        if text.startswith("---\n"):
            end = text.find("\n---\n", 4)
            if end > 0:
                head, text = text[:end + 5], text[end + 5:]
        tail = ("\n\n```\n%s\n```\n\nSee `%s`, <https://example.org/%s> and "
                "[a link](https://example.org/%s).\n\n<!-- %s -->\n" % tuple(code))
        return head + p + "\n\n" + text + tail
    if kind == "html":
        tail = ('<pre>%s</pre><a href="https://example.org/%s">a</a><span class="%s">b</span>'
                "<!-- %s --><script>var %s;</script>" % tuple(code))
        m = re.search(r"<body[^>]*>", text, re.I)
        at = m.end() if m else 0
        text = text[:at] + "<p>" + p + "</p>" + text[at:]
        end = text.lower().rfind("</body>")
        return text[:end] + tail + text[end:] if end >= 0 else text + tail
    if kind == "tex":
        tail = "\n\\verb|%s| $%s$ \\label{%s} \\cite{%s} %% %s\n" % tuple(code)
        begin = text.find("\\begin{document}")
        if begin >= 0:
            at = begin + len("\\begin{document}")
            text = text[:at] + "\n" + p + "\n\n" + text[at:]
        else:
            text = p + "\n\n" + text
        end = text.rfind("\\end{document}")
        return text[:end] + tail + text[end:] if end >= 0 else text + tail
    # man
    tail = ('\n.\\" %s\n.nr %s 1\n.de %s\n..\n\\*[%s]\n.UR https://example.org/%s\n.UE\n' % tuple(code))
    m = re.search(r"^\.SH.*\n", text, re.M)
    at = m.end() if m else 0
    return text[:at] + p + "\n" + text[at:] + tail


def planted_runs(docs):
    rows = []
    words = iter(misspellings(len(KINDS) * PLANTED_DOCS * 7))
    for kind in KINDS:
        rng = random.Random(3)
        sample = sorted(rng.sample(docs[kind], min(PLANTED_DOCS, len(docs[kind]))))
        d = os.path.join(WORK, "planted", kind)
        os.makedirs(d, exist_ok=True)
        plants = {}
        for src in sample:
            prose = [next(words) for _ in range(2)]
            code = [next(words) for _ in range(5)]
            with open(src, encoding="utf-8") as f:
                text = f.read()
            out = os.path.join(d, os.path.basename(src))
            with open(out, "w", encoding="utf-8") as f:
                f.write(plant(kind, text, prose, code))
            plants[out] = (prose, code)
        files = sorted(plants)
        systems = [("misfix auto", misfix(files)),
                   ("aspell --mode=" + ASPELL_MODE[kind], aspell(files, ASPELL_MODE[kind])),
                   ("hunspell " + (" ".join(HUNSPELL_FLAG[kind]) or "(plain)"),
                    hunspell(files, HUNSPELL_FLAG[kind]))]
        for name, flagged in systems:
            found = sum(w in flagged[f] for f in files for w in plants[f][0])
            reported = sum(w in flagged[f] for f in files for w in plants[f][1])
            rows.append((kind, name, found, 2 * len(files), reported, 5 * len(files)))
    return rows


# ---- time ------------------------------------------------------------------

def run_time(files, mode):
    args = [MISFIX, "-l", "-n", "0", "--no-personal", "-d", os.path.join(WORK, "TELVARN.LIS")]
    if mode:
        args.append("--mode=" + mode)
    start = time.perf_counter()
    for i in range(0, len(files), 400):
        subprocess.run(args + files[i:i + 400], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, env=ENV)
    return time.perf_counter() - start


def best_times(files, rounds=11):
    """The fastest of the rounds of the text run and of the auto run, the
    two taking turns so that they share whatever the machine does."""
    text, auto = [], []
    for _ in range(rounds):
        text.append(run_time(files, "text"))
        auto.append(run_time(files, None))
    return min(text), min(auto)


# ---- identifiers -----------------------------------------------------------

def identifier_flags(files):
    with open(os.path.join(WORK, "wl.txt")) as f:
        known = {w.strip() for w in f}
    flagged = {}
    for how in ("skip", "whole", "parts"):
        words = set()
        for doc in files:
            out = subprocess.run([os.path.join(WORK, "markup_words"), how, doc],
                                 stdout=subprocess.PIPE, env=ENV).stdout.decode()
            words |= {w for w in out.split() if w not in known}
        flagged[how] = words
    return flagged


def main():
    docs = gather()
    size = {k: sum(os.path.getsize(f) for f in docs[k]) for k in KINDS}
    print("## Distinct words flagged\n")
    print("| documents | files | MB | misfix auto | misfix --mode=text | aspell, its mode | aspell --mode=url "
          "| hunspell | misfix auto / aspell's mode |")
    print("|---|---|---|---|---|---|---|---|---|")
    for kind in KINDS:
        files = docs[kind]
        auto = len(union(misfix(files)))
        text = len(union(misfix(files, "text")))
        am = len(union(aspell(files, ASPELL_MODE[kind])))
        au = len(union(aspell(files, "url")))
        hs = len(union(hunspell(files, HUNSPELL_FLAG[kind])))
        print("| %s | %d | %.1f | %d | %d | %d (%s) | %d | %d (%s) | %.2f |" % (
            kind, len(files), size[kind] / 1e6, auto, text, am, ASPELL_MODE[kind], au, hs,
            " ".join(HUNSPELL_FLAG[kind]) or "plain", auto / am if am else 0))
        sys.stdout.flush()

    print("\n## Planted misspellings\n")
    print("Per document of a sample: 2 planted in prose, 5 in code, URLs, tags and comments.\n")
    print("| documents | system | prose found | code, URLs, tags reported |")
    print("|---|---|---|---|")
    for kind, name, found, of, reported, of_code in planted_runs(docs):
        print("| %s | %s | %d of %d | %d of %d |" % (kind, name, found, of, reported, of_code))
    sys.stdout.flush()

    print("\n## Time of misfix -l -n 0, auto against --mode=text\n")
    print("| documents | --mode=text | auto | auto / text |")
    print("|---|---|---|---|")
    for kind in KINDS:
        text, auto = best_times(docs[kind])
        print("| %s | %.3f s | %.3f s | %.2f |" % (kind, text, auto, auto / text))
    sys.stdout.flush()

    print("\n## Identifiers\n")
    print("| documents | skipped | kept whole | checked by parts | parts' extra flags, a sample |")
    print("|---|---|---|---|---|")
    for kind in ("markdown", "html"):
        f = identifier_flags(docs[kind])
        extra = sorted(f["parts"] - f["skip"])
        rng = random.Random(5)
        sample = sorted(rng.sample(extra, min(25, len(extra))))
        with open(os.path.join(WORK, "identifier_parts_%s.txt" % kind), "w") as out:
            out.write("\n".join(extra) + "\n")
        print("| %s | %d | %d | %d | %s |" % (kind, len(f["skip"]), len(f["whole"]), len(f["parts"]),
                                          ", ".join(sample)))


main()
