#!/usr/bin/env python3
"""Kills brindle-cli (SIGKILL) at random moments of feed merges or of a store's migration to the
item tables, and checks after each kill that the next start loses nothing: every subscription,
item, title, count and read state is as before the step that was cut short or as after it.
Run by hand (minutes to an hour), not in CI. It reaches only the server it starts on 127.0.0.1.
Needs python3 and its sqlite3 module.

  bench/kill_campaign.py merges BUILD [--feeds 100] [--items 50] [--kills 200] [--jobs 1]
  bench/kill_campaign.py migration BUILD OLD_BUILD [--feeds 300] [--items 100] [--kills 100]
  (both take --seed N for the random delays and marks, and --stop-on-fault)

BUILD holds src/brindle-cli and bench/brindle_seed_store. A kill is reported with where it
landed and what the check found; the summary counts them, and the status is 1 after a fault
(the stores of the faulty rounds are kept and named).

merges: a store of FEEDS subscriptions, loaded once, some items marked read (their tag set to
<READ> in item_states, as marking in the window stores it; more each round). Each round serves
changed feeds (newer items on top, other counts), runs update-all to its end on a copy of the
store (the state after), then runs it on the store and kills it after a random delay within that
run's length. Then `list` must succeed, every database pass PRAGMA integrity_check, the same
subscriptions be there, each one's subtree (title with its counts, items, tags) equal its tree
before or after, and every item marked read that is still listed be read. Where the kill landed
comes from the lines update-all printed and the time its feed file was written: in a download,
in a merge before its commit, after a commit, between feeds. Large feeds (--items 2000) make the
merges most of the run.

migration: OLD_BUILD is a build of the last program that wrote schema 2. It makes a store of
FEEDS subscriptions with cached items (every third unread, the rest read), then updates it once
so that a feed holds ITEMS - 60 new items and the 60 cached ones; the old `list` of it is the
expected tree. Each round copies that store, starts the new `list` on it and kills it at a random
moment, most of them inside the migration (its length measured first); a copy of the killed
store must pass the integrity check and be wholly schema 2 (items under keys, no item tables
filled) or wholly schema 3 (every item in the tables, none left under keys); then the new
`list` runs to its end and its output must equal the expected tree byte for byte.
"""
import argparse
import contextlib
import json
import os
import random
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
from collections import Counter

READ = "<READ>"


def cli_env():
    env = dict(os.environ)
    # Nothing but the feeds is fetched; nothing goes through a proxy.
    for name in ("BRINDLE_WEB_SPACE", "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY",
                 "all_proxy", "ALL_PROXY"):
        env.pop(name, None)
    env["QT_QPA_PLATFORM"] = "offscreen"
    return env


ENV = cli_env()


def run(*command, check=True):
    done = subprocess.run(command, env=ENV, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and done.returncode != 0:
        sys.exit(f"failed ({done.returncode}): {' '.join(command)}\n{done.stderr.decode()}")
    return done


class Server:
    """python3 -m http.server on 127.0.0.1, serving the folder a link points at."""

    def __init__(self, work):
        self.live = os.path.join(work, "live")
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        os.makedirs(os.path.join(work, "empty"))
        os.symlink("empty", self.live)
        self.process = subprocess.Popen(
            [sys.executable, "-m", "http.server", str(self.port), "--bind", "127.0.0.1",
             "--directory", self.live], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.base = f"http://127.0.0.1:{self.port}"
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), 1).close()
                return
            except OSError:
                time.sleep(0.05)
        sys.exit("the feed server did not start")

    def serve(self, folder):
        link = self.live + ".new"
        os.symlink(os.path.basename(folder), link)
        os.replace(link, self.live)

    def stop(self):
        self.process.kill()
        self.process.wait()


def write_feeds(folder, feeds, mtime):
    """feeds: {file number: (channel title, [(title, link, guid or None), ...])}. The files get
    mtime, later each round, so that no download is answered "304 Not Modified"."""
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for number, (channel, items) in feeds.items():
        text = ['<?xml version="1.0" encoding="utf-8"?><rss version="2.0"><channel>'
                f"<title>{channel}</title><link>http://example.org/</link>"]
        for title, link, guid in items:
            text.append(f"<item><title>{title}</title><link>{link}</link>"
                        + (f"<guid>{guid}</guid>" if guid else "")
                        + f"<description>&lt;p&gt;{title}, a paragraph that stands for a real "
                          "summary.&lt;/p&gt;</description></item>")
        path = os.path.join(folder, f"feed{number}.xml")
        with open(path, "w", encoding="utf-8") as out:
            out.write("".join(text) + "</channel></rss>\n")
        os.utime(path, (mtime, mtime))


@contextlib.contextmanager
def store(path):
    """A connection closed on leaving, not when the collector gets to it: one left open keeps
    this process's view of a log the program deletes when it closes the file."""
    db = sqlite3.connect(path)
    try:
        with db:
            yield db
    finally:
        db.close()


def databases(home):
    found = []
    for folder, _, files in os.walk(home):
        found += [os.path.join(folder, f) for f in files if f.endswith(".db")]
    return found


def integrity_ok(home):
    for path in databases(home):
        with store(path) as db:
            if db.execute("PRAGMA integrity_check").fetchall() != [("ok",)]:
                return False
    return True


def subscriptions(tree):
    """{key: subtree} for each subscription, and the groups without their children."""
    found, groups = {}, {}

    def walk(node):
        if node["tag"] == "GROUP":
            groups[node["key"]] = {k: v for k, v in node.items() if k != "children"}
            for child in node["children"]:
                walk(child)
        else:
            found[node["key"]] = node

    for root in tree:
        walk(root)
    return found, groups


def listed(build, home):
    done = run(f"{build}/src/brindle-cli", "--home", home, "list", check=False)
    return done.returncode, done.stdout


# ---------------------------------------------------------------------------------------------
# merges

def merge_feeds(count, items, round_):
    """Round r's feeds: the newest items move on by four a round and counts vary by feed."""
    feeds = {}
    for f in range(1, count + 1):
        size = items - (f * 7 + round_ * 3) % 11
        first = 1 + 4 * round_
        feeds[f] = (f"Feed {f}", [(f"Feed {f} story {n}", f"http://example.org/{f}/{n}", f"{f}-{n}")
                                  for n in range(first + size - 1, first - 1, -1)])
    return feeds


def mark_read(home, rng, share):
    """Marks a share of the unread items read, as the window stores it; returns them."""
    marked = set()
    with store(os.path.join(home, "machine.db")) as db:
        rows = db.execute("SELECT site, position, title FROM item_states "
                          "WHERE tag NOT LIKE '%<READ>%'").fetchall()
        for site, position, title in rng.sample(rows, int(len(rows) * share)):
            db.execute("UPDATE item_states SET tag = ? WHERE site = ? AND position = ?",
                       (READ, site, position))
            marked.add((site.upper(), title))
    return marked


def kill_place(log, home, sites, since_ns):
    """Where in update-all the kill landed, from the lines printed until then. A feed's
    "complete" line follows its merge's commit; its feed file is written just before the merge
    begins, so a file newer than the start tells a merge under way from a download."""
    lines = [line for line in log.splitlines()
             if " Downloading " in line or " complete (" in line or line.startswith("ALERT ")]
    if not lines:
        return "before the first download"
    if " complete (" in lines[-1]:
        return "after a merge's commit, before the tree took it"
    if lines[-1].startswith("ALERT "):
        return "between two feeds"
    name = lines[-1].split(" Downloading ", 1)[1]
    feed_file = os.path.join(home, "custom", sites[name], "news.xml")
    if os.path.exists(feed_file) and os.stat(feed_file).st_mtime_ns >= since_ns:
        return "in a merge (parse or transaction), before its commit"
    return "in a download"


def killed_update(cli, home, jobs, delay, log_path, sites):
    """Runs update-all on home and kills it after delay seconds; returns where the kill landed."""
    since = time.time_ns()
    with open(log_path, "wb") as log:
        victim = subprocess.Popen([cli, "--home", home, "update-all", "--jobs", str(jobs)],
                                  env=ENV, stdout=log, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        victim.send_signal(signal.SIGKILL)
        victim.wait()
    if victim.returncode == 0:
        return "ended before the kill"
    with open(log_path, encoding="utf-8") as log:
        return kill_place(log.read(), home, sites, since)


def check_merge_round(rc, got, before, whole, marked, home):
    """What is wrong with the store after the kill: it must list, pass the integrity check and
    hold each subscription as before or as after; an item marked read and listed is read."""
    if rc != 0:
        return [f"list gave status {rc}"]
    problems = [] if integrity_ok(home) else ["integrity_check failed"]
    old_subs, old_groups = subscriptions(json.loads(before))
    new_subs, new_groups = subscriptions(json.loads(whole))
    got_subs, got_groups = subscriptions(json.loads(got))
    if set(got_subs) != set(old_subs):
        problems.append(f"subscriptions {sorted(set(old_subs) ^ set(got_subs))} differ")
    for key, group in got_groups.items():
        if group not in (old_groups.get(key), new_groups.get(key)):
            problems.append(f"group {key} is {group}")
    for key, sub in got_subs.items():
        if sub not in (old_subs.get(key), new_subs.get(key)):
            sizes = [len(tree.get(key, {"children": []})["children"])
                     for tree in (got_subs, old_subs, new_subs)]
            problems.append(f"subscription {key} is neither as before nor as after "
                            f"({sizes[0]} items, {sizes[1]} before, {sizes[2]} after)")
    for site, title in marked:
        for item in got_subs.get(site, {"children": []})["children"]:
            if item["text"] == title and READ not in item["tag"]:
                problems.append(f"{site} '{title}' lost its read state")
    return problems


def merges(args):
    rng = random.Random(args.seed)
    cli = f"{args.build}/src/brindle-cli"
    work = tempfile.mkdtemp(prefix="kill-merges-")
    server = Server(work)
    home, after = os.path.join(work, "home"), os.path.join(work, "after")
    started = time.time()
    places, outcomes, faults = Counter(), Counter(), []
    try:
        write_feeds(os.path.join(work, "v0"), merge_feeds(args.feeds, args.items, 0), started)
        server.serve(os.path.join(work, "v0"))
        run(f"{args.build}/bench/brindle_seed_store", home, str(args.feeds), server.base)
        run(cli, "--home", home, "update-all")
        marked = mark_read(home, rng, 0.2)
        for round_ in range(1, args.kills + 1):
            folder = os.path.join(work, f"v{round_ % 2}")
            write_feeds(folder, merge_feeds(args.feeds, args.items, round_), started + 10 * round_)
            server.serve(folder)
            marked |= mark_read(home, rng, 0.02)
            rc, before = listed(args.build, home)
            assert rc == 0, "list failed before the round"
            # The state after: the same update, to its end, on a copy.
            shutil.rmtree(after, ignore_errors=True)
            shutil.copytree(home, after, symlinks=True)
            clock = time.monotonic()
            run(cli, "--home", after, "update-all", "--jobs", str(args.jobs))
            length = time.monotonic() - clock
            rc, whole = listed(args.build, after)
            assert rc == 0, "list failed after a whole update"

            old_subs = subscriptions(json.loads(before))[0]
            new_subs = subscriptions(json.loads(whole))[0]
            sites = {sub["tag"]: key for key, sub in old_subs.items()}
            delay = rng.uniform(0, length * 1.05)
            place = killed_update(cli, home, args.jobs, delay, os.path.join(work, "log"), sites)
            rc, got = listed(args.build, home)
            problems = check_merge_round(rc, got, before, whole, marked, home)
            got_subs = subscriptions(json.loads(got))[0] if rc == 0 else {}
            kept_new = sum(1 for k, v in got_subs.items() if v == new_subs.get(k) != old_subs[k])
            kept_old = sum(1 for k, v in got_subs.items() if v == old_subs[k] != new_subs.get(k))
            places[place] += 1
            outcomes["no merge stored" if kept_new == 0 else "every merge stored"
                     if kept_old == 0 else "some merges stored"] += 1
            # An item gone from the feed comes back, if ever, as a new one: its mark goes.
            marked = {(site, title) for site, title in marked if any(
                item["text"] == title for item in got_subs.get(site, {"children": []})["children"])}
            print(f"kill {round_}: after {delay:.3f} of {length:.3f} s, {place}; {kept_new} "
                  f"subscriptions as after, {kept_old} as before, {len(marked)} marked read; "
                  + ("; ".join(problems) if problems else "ok"), flush=True)
            if problems:
                faults.append(round_)
                shutil.copytree(home, os.path.join(work, f"fault{round_}"), symlinks=True)
                if args.stop_on_fault:
                    break
    finally:
        server.stop()
    report(started, places, outcomes, faults, work)
    return 1 if faults else 0


def report(started, places, outcomes, faults, work):
    print(f"\n{sum(places.values())} kills in {time.time() - started:.0f} s")
    for what, counter in (("where the kill landed", places), ("what the store kept", outcomes)):
        if counter:
            print(f"{what}: " + ", ".join(f"{n} {k}" for k, n in counter.most_common()))
    if faults:
        print(f"faults in rounds {faults}; stores kept in {work}")
    else:
        print("no faults")
        shutil.rmtree(work)


# ---------------------------------------------------------------------------------------------
# migration

CACHED = 60  # items brindle_seed_store caches per subscription


def store_open(pid):
    """Whether the process has the store's log open: it opens it just before migrating."""
    try:
        fds = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return False
    for fd in fds:
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}").endswith("machine.db-wal"):
                return True
        except OSError:
            pass
    return False


def store_shape(home):
    """Schema version and where the items are: per layout, the number of items found."""
    with store(os.path.join(home, "machine.db")) as db:
        version = db.execute("PRAGMA user_version").fetchone()[0]
        tables = {row[0] for row in db.execute("SELECT name FROM sqlite_master WHERE type='table'")}
        in_tables = (db.execute("SELECT count(*) FROM item_states").fetchone()[0]
                     if "item_states" in tables else 0)
        in_keys = db.execute("SELECT count(*) FROM vals WHERE folded = 'tag' AND key IN "
                             "(SELECT id FROM keys WHERE folded LIKE '%subscriptions\\%\\%')"
                             ).fetchone()[0]
        ok = db.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
    return version, in_tables, in_keys, ok


def make_v2_store(args, work, server):
    old_cli = f"{args.old_build}/src/brindle-cli"
    made = os.path.join(work, "v2")
    run(f"{args.old_build}/bench/brindle_seed_store", made, str(args.feeds), server.base,
        str(CACHED))
    rc, tree = listed(args.old_build, made)
    sites = {sub["tag"]: key for key, sub in subscriptions(json.loads(tree))[0].items()}
    feeds = {}
    for f in range(1, args.feeds + 1):
        site = sites[f"Feed {f}"]
        fresh = [(f"Feed {f} story {n}", f"http://example.org/{f}/{n}", f"{f}-{n}")
                 for n in range(args.items - CACHED, 0, -1)]
        # The cached items as the seeder wrote them, so that they keep their read state.
        cached = [(f"Story {n} of {site}", f"http://example.org/{site}/{n}", None)
                  for n in range(1, CACHED + 1)]
        feeds[f] = (f"Feed {f}", fresh + cached)
    write_feeds(os.path.join(work, "feeds"), feeds, int(time.time()) + 10)
    server.serve(os.path.join(work, "feeds"))
    run(old_cli, "--home", made, "update-all")
    shape = store_shape(made)
    assert shape[0] == 2 and shape[2] == args.feeds * args.items, f"not the store wanted: {shape}"
    with store(os.path.join(made, "machine.db")) as db:
        tags = db.execute("SELECT value, count(*) FROM vals WHERE folded = 'tag' GROUP BY value"
                          ).fetchall()
    print(f"version 2 store: {args.feeds} subscriptions, {shape[2]} items, tags {dict(tags)}")
    expected_home = os.path.join(work, "expected")
    shutil.copytree(made, expected_home)
    rc, expected = listed(args.old_build, expected_home)
    assert rc == 0
    return made, expected


def migration(args):
    rng = random.Random(args.seed)
    cli = f"{args.build}/src/brindle-cli"
    work = tempfile.mkdtemp(prefix="kill-migration-")
    server = Server(work)
    started = time.time()
    try:
        made, expected = make_v2_store(args, work, server)
    finally:
        server.stop()
    copy = os.path.join(work, "copy")

    def fresh_copy():
        shutil.rmtree(copy, ignore_errors=True)
        shutil.copytree(made, copy)

    # The lengths: until the store is open, the list that migrates, the list of the migrated.
    fresh_copy()
    clock = time.monotonic()
    victim = subprocess.Popen([cli, "--home", copy, "list"], env=ENV, stdout=subprocess.PIPE)
    while not store_open(victim.pid) and victim.poll() is None:
        time.sleep(0.001)
    opened = time.monotonic() - clock
    tree = victim.communicate()[0]
    whole = time.monotonic() - clock
    assert victim.returncode == 0 and tree == expected, "the migration without a kill gives another tree"
    clock = time.monotonic()
    listed(args.build, copy)
    migrated = time.monotonic() - clock
    # Most kills in the migration, some either side of it.
    span = (opened * 0.7, opened + (whole - migrated) * 1.2)
    print(f"store open after {opened:.3f} s, list with migration {whole:.3f} s, without "
          f"{migrated:.3f} s; kills spread over {span[0]:.3f}..{span[1]:.3f} s")

    places, faults = Counter(), []
    for round_ in range(1, args.kills + 1):
        fresh_copy()
        delay = rng.uniform(*span)
        victim = subprocess.Popen([cli, "--home", copy, "list"], env=ENV,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(delay)
        was_open = store_open(victim.pid)
        victim.send_signal(signal.SIGKILL)
        victim.wait()
        # The file as the kill left it is looked at on a copy: the next start must meet it as is.
        look = os.path.join(work, "look")
        shutil.rmtree(look, ignore_errors=True)
        shutil.copytree(copy, look)
        version, in_tables, in_keys, ok = store_shape(look)
        problems = [] if ok else ["integrity_check failed after the kill"]
        total = args.feeds * args.items
        if (version, in_tables, in_keys) not in ((2, 0, total), (3, total, 0)):
            problems.append(f"half migrated: version {version}, {in_tables} items in tables, "
                            f"{in_keys} in keys")
        rc, tree = listed(args.build, copy)
        if rc != 0:
            problems.append(f"list gave status {rc}")
        elif tree != expected:
            problems.append("the tree differs from the expected one")
        elif not integrity_ok(copy):
            problems.append("integrity_check failed after list")
        place = ("ended before the kill" if victim.returncode == 0 else
                 f"version {version} kept" + ("" if version == 3 else ", in the migration"
                                              if was_open else ", store not yet open"))
        places[place] += 1
        print(f"kill {round_}: after {delay:.3f} s, {place}; "
              + ("; ".join(problems) if problems else "ok"), flush=True)
        if problems:
            faults.append(round_)
            shutil.copytree(made, os.path.join(work, f"fault{round_}"))
            if args.stop_on_fault:
                break
    report(started, places, Counter(), faults, work)
    return 1 if faults else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="campaign", required=True)
    merge = sub.add_parser("merges")
    merge.add_argument("build")
    merge.add_argument("--feeds", type=int, default=100)
    merge.add_argument("--items", type=int, default=50)
    merge.add_argument("--kills", type=int, default=200)
    merge.add_argument("--jobs", type=int, default=1)
    migrate = sub.add_parser("migration")
    migrate.add_argument("build")
    migrate.add_argument("old_build")
    migrate.add_argument("--feeds", type=int, default=300)
    migrate.add_argument("--items", type=int, default=100)
    migrate.add_argument("--kills", type=int, default=100)
    for campaign in (merge, migrate):
        campaign.add_argument("--seed", type=int, default=1)
        campaign.add_argument("--stop-on-fault", action="store_true")
    args = parser.parse_args()
    return merges(args) if args.campaign == "merges" else migration(args)


if __name__ == "__main__":
    sys.exit(main())
