# The same work as add.qel, find.qel and scan.qel in Python's sqlite3 module: one table
# with an index on each key, each insert its own transaction under SQLite's default
# durability (rollback journal, full sync), as each record the runtime saves is durable.
#   python3 records.py FOLDER  ->  "add_ms find_ms scan_ms found scanned last"
import os
import sqlite3
import sys
import time

folder = sys.argv[1]
path = os.path.join(folder, "records.db")
for leftover in (path, path + "-journal"):
    if os.path.exists(leftover):
        os.remove(leftover)
db = sqlite3.connect(path, isolation_level=None)
db.execute("PRAGMA journal_mode=DELETE")
db.execute("PRAGMA synchronous=FULL")
db.execute("CREATE TABLE r (id TEXT, num INTEGER, name TEXT)")
db.execute("CREATE UNIQUE INDEX r_id ON r (id)")
db.execute("CREATE INDEX r_num ON r (num)")

begin = time.perf_counter()
for i in range(100000):
    p = (i * 7919) % 100000
    db.execute("INSERT INTO r VALUES (?, ?, ?)", ("K%9d" % p, (i * 4999) % 100000, "record"))
add = time.perf_counter() - begin

begin = time.perf_counter()
found = 0
for i in range(100000):
    key = "K%9d" % ((i * 3001) % 100000)
    row = db.execute("SELECT id, num, name FROM r WHERE id = ?", (key,)).fetchone()
    if row is not None and row[0] == key:
        found += 1
find = time.perf_counter() - begin

begin = time.perf_counter()
scanned = 0
last = -1
for row in db.execute("SELECT id, num, name FROM r ORDER BY num"):
    scanned += 1
    last = row[1]
scan = time.perf_counter() - begin

print("%.1f %.1f %.1f %d %d %d" % (add * 1000, find * 1000, scan * 1000, found, scanned, last))
