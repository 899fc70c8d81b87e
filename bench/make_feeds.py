#!/usr/bin/env python3
"""Writes COUNT feeds of fifty items, feed1.xml .. feed<COUNT>.xml, into FOLDER; FRESH new items
on top push the oldest out.
    make_feeds.py FOLDER COUNT [FRESH]"""
import os
import sys

folder, count = sys.argv[1], int(sys.argv[2])
fresh = int(sys.argv[3]) if len(sys.argv) > 3 else 0
os.makedirs(folder, exist_ok=True)
for f in range(1, count + 1):
    # Fifty items, newest first.
    items = []
    for n in range(50 + fresh, fresh, -1):
        items.append(f"<item><title>Feed {f} story {n}</title>"
                     f"<link>http://example.org/{f}/{n}</link><guid>{f}-{n}</guid>"
                     f"<description>&lt;p&gt;Story {n} of feed {f}, a paragraph of text that "
                     f"stands for a real summary.&lt;/p&gt;</description>"
                     f"<pubDate>Fri, 11 Dec 2026 16:14:08 GMT</pubDate></item>")
    with open(os.path.join(folder, f"feed{f}.xml"), "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?><rss version="2.0"><channel>'
                  f"<title>Feed {f}</title><link>http://example.org/{f}</link>"
                  + "".join(items) + "</channel></rss>\n")
