// The resources of Pictomill (bmconv), linked into the program and its tests.
