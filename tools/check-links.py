#!/usr/bin/env python3
"""Checks the documentation's links: every relative link and image of README.md, ARCHITECTURE.md
and docs/*.md names a file or folder of the checkout, and every anchor ("page.md#heading" or
"#heading") a heading of its page, by the anchors a Markdown host makes of headings. Links to other
sites are not fetched. It also fails on a page that names the design papers the engine was built
from: the documentation describes the engine itself.

Each fault is one line, "<file>:<line>: ...", and the exit status is 1 when there is any.

Usage: python3 tools/check-links.py [page.md ...]   (default: the pages above)
Standard library only.
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))

# [text](target) and ![alt](target); the target ends at the first blank or ")" (no nesting).
INLINE_LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
# [label]: target
REFERENCE_LINK = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")
CODE_SPAN = re.compile(r"(`+)(.+?)\1")
FENCE = re.compile(r"^\s{0,3}(```|~~~)")
# Words that name the design papers the engine was built from, outside code.
SPEC_WORDS = re.compile(r"\bspec(?:ification)?s?\b|\bPart \d+\.\d+|\bpiece-0\d", re.IGNORECASE)


def prose_lines(path):
    """(line number, text) of the lines outside fenced and indented code blocks."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    fenced = False
    previous_blank = True
    in_indented = False
    for number, line in enumerate(lines, 1):
        if FENCE.match(line):
            fenced = not fenced
            previous_blank = False
            continue
        if fenced:
            continue
        blank = not line.strip()
        # An indented code block starts after a blank line with four blanks (list items indent
        # their own text too: a line of a list item's continuation follows a non-blank line).
        if not blank and line.startswith("    ") and (previous_blank or in_indented):
            in_indented = True
            previous_blank = False
            continue
        if not blank:
            in_indented = False
        previous_blank = blank
        yield number, line


def heading_text(raw):
    text = CODE_SPAN.sub(lambda m: m.group(2), raw)
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # a link's text stays
    text = re.sub(r"[*_]{1,3}(\S(?:.*?\S)?)[*_]{1,3}", r"\1", text)
    return text


def slug(text):
    """The anchor a Markdown host (GitHub's rules) gives a heading."""
    text = heading_text(text).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


_anchors = {}


def anchors_of(path):
    if path not in _anchors:
        found = set()
        seen = {}
        for _, line in prose_lines(path):
            m = HEADING.match(line)
            if not m:
                continue
            base = slug(m.group(2))
            n = seen.get(base, 0)
            seen[base] = n + 1
            found.add(base if n == 0 else "%s-%d" % (base, n))
        _anchors[path] = found
    return _anchors[path]


def check_page(page):
    faults = []
    rel_page = os.path.relpath(page, ROOT)
    here = os.path.dirname(page)
    # The page's prose as one text, code blocks and code spans blanked, so that a link whose text
    # runs over a line break is still found; its line is counted from its offset.
    lines = {}
    for number, line in prose_lines(page):
        lines[number] = CODE_SPAN.sub("", line)
    count = max(lines) if lines else 0
    prose = "\n".join(lines.get(n, "") for n in range(1, count + 1))

    def line_of(offset):
        return prose.count("\n", 0, offset) + 1

    for m in SPEC_WORDS.finditer(prose):
        faults.append("%s:%d: names the design papers (%s)" % (rel_page, line_of(m.start()), m.group(0)))
    targets = [(line_of(m.start()), m.group(1)) for m in INLINE_LINK.finditer(prose)]
    for number, line in lines.items():
        m = REFERENCE_LINK.match(line)
        if m:
            targets.append((number, m.group(1)))
    for number, target in targets:
        if not target:
            faults.append("%s:%d: an empty link" % (rel_page, number))
            continue
        if re.match(r"^[a-zA-Z][a-zA-Z0-9+.-]*:", target):
            continue  # another site (https:, mailto:): not fetched
        path_part, _, anchor = target.partition("#")
        if path_part.startswith("/"):
            faults.append("%s:%d: %s: an absolute path (links are relative to the page)" % (rel_page, number, target))
            continue
        dest = os.path.normpath(os.path.join(here, path_part)) if path_part else page
        if os.path.commonpath([dest, ROOT]) != ROOT:
            faults.append("%s:%d: %s: leads out of the checkout" % (rel_page, number, target))
            continue
        if not os.path.exists(dest):
            faults.append("%s:%d: %s: no such file" % (rel_page, number, target))
            continue
        if anchor:
            if not dest.endswith(".md") or os.path.isdir(dest):
                faults.append("%s:%d: %s: an anchor into a page that is no Markdown page" % (rel_page, number, target))
            elif anchor not in anchors_of(dest):
                faults.append("%s:%d: %s: no heading \"%s\" in %s" % (rel_page, number, target, anchor,
                                                                   os.path.relpath(dest, ROOT)))
    return sorted(faults, key=lambda f: int(f.split(":")[1]))


def main(argv):
    if argv:
        pages = [os.path.abspath(p) for p in argv]
    else:
        pages = [os.path.join(ROOT, "README.md"), os.path.join(ROOT, "ARCHITECTURE.md")]
        docs = os.path.join(ROOT, "docs")
        if os.path.isdir(docs):
            pages += sorted(os.path.join(docs, f) for f in os.listdir(docs) if f.endswith(".md"))
    faults = []
    for page in pages:
        if not os.path.isfile(page):
            faults.append("%s: no such page" % os.path.relpath(page, ROOT))
            continue
        faults += check_page(page)
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
