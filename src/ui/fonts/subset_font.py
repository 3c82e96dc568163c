#!/usr/bin/env python3
"""Cuts a font down to a few characters and gives the cut a family of its own.

The kit compiles in only the marks Roboto lacks (arrows, the check and warning
emoji), so a few kilobytes stand in for megabytes of font. The new family name
keeps the cut apart from a full copy the system may have installed: font
matching never mixes the two up. The licence fields of the source font are
kept in the cut (the SIL Open Font License asks for that).

    subset_font.py SOURCE OUTPUT FAMILY CODEPOINTS [--selector CODEPOINT]

CODEPOINTS is a comma-separated list of hexadecimal code points or ranges
(2190-2199,2705). --selector makes the cut claim a variation selector (FE0F,
"as emoji"). Qt picks a font for each character on its own: a selector that
the emoji's font does not claim goes to another font, or to none and shows
as a box, and the shaper can then no longer join it to its emoji. Claimed by
the emoji's font, it stays in the emoji's run, where the shaper hides it as
the default-ignorable character it is. It points at the first glyph of the
cut only because a colour bitmap font has no empty glyph to give it; that
glyph is never drawn for it.
"""
import argparse
import sys

from fontTools import subset
from fontTools.ttLib import TTFont


def codepoints(text):
    out = []
    for part in filter(None, text.split(",")):
        first, _, last = part.partition("-")
        out.extend(range(int(first, 16), int(last or first, 16) + 1))
    return out


def claim_selector(font, point):
    glyph = font.getGlyphOrder()[1]
    for table in font["cmap"].tables:
        if table.isUnicode():
            table.cmap[point] = glyph


def rename(font, family):
    postscript = family.replace(" ", "")
    names = {1: family, 2: "Regular", 3: postscript + "-Regular", 4: family, 6: postscript + "-Regular"}
    table = font["name"]
    # Typographic family names would bring the old name back.
    table.names = [n for n in table.names if n.nameID not in (16, 17, 21, 22)]
    for name_id, value in names.items():
        table.setName(value, name_id, 3, 1, 0x409)
        table.setName(value, name_id, 1, 0, 0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("source")
    parser.add_argument("output")
    parser.add_argument("family")
    parser.add_argument("codepoints")
    parser.add_argument("--selector")
    args = parser.parse_args()

    options = subset.Options()
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.layout_features = ["*"]
    font = TTFont(args.source)
    wanted = codepoints(args.codepoints)
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=wanted)
    subsetter.subset(font)
    missing = [p for p in wanted if p not in font.getBestCmap()]
    if missing:
        sys.exit("%s lacks %s" % (args.source, ", ".join("U+%04X" % p for p in missing)))
    if args.selector:
        claim_selector(font, int(args.selector, 16))
    rename(font, args.family)
    font.save(args.output)


if __name__ == "__main__":
    main()
