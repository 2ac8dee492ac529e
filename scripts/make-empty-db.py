#!/usr/bin/env python3
"""Writes the empty e-mail database, resources/spider.mdb.

The program never creates this file; it ships empty and the build puts it next to
the executable. The two tables are the ones the database routines use (the same
statements as CreateEmailDatabase in src/maildb/mod_database.cpp):

    emails   (email TEXT)
    websites (website TEXT, Date DATETIME)

    scripts/make-empty-db.py [output-file]
"""

import os
import sqlite3
import sys

SCHEMA = (
    "CREATE TABLE emails (email TEXT)",
    "CREATE TABLE websites (website TEXT, Date DATETIME)",
)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "spider.mdb")
    out = os.path.normpath(out)
    # A fresh file each time: leftovers of an older one must not survive in it.
    if os.path.exists(out):
        os.remove(out)
    db = sqlite3.connect(out)
    try:
        for statement in SCHEMA:
            db.execute(statement)
        db.commit()
    finally:
        db.close()
    print(out)


if __name__ == "__main__":
    main()
