-- The player's database "User": unlock state of the built-in songs, the
-- imported songs and the best results. Shipped with the initial unlock
-- states; the game reads and writes its rows but never its tables.

CREATE TABLE UserSong (
  id INTEGER PRIMARY KEY NOT NULL, -- the song id
  locked INTEGER NOT NULL,         -- 1 while the song is locked
  downloaded INTEGER NOT NULL,
  videoTimes INTEGER NOT NULL      -- rewarded videos watched towards unlocking
);

CREATE TABLE MySong (
  id INTEGER PRIMARY KEY NOT NULL,
  songName TEXT NOT NULL,
  songLoadPath TEXT NOT NULL,
  processFilePath TEXT NOT NULL
);

-- One row per imported song (MySong.id): tags, cover, date added, and
-- whether the file was found by the last scan. A player's older database
-- gets this table, empty, on its next opening.
CREATE TABLE MySongInfo (
  id INTEGER PRIMARY KEY NOT NULL,
  artist TEXT NOT NULL,
  album TEXT NOT NULL,
  durationMs INTEGER NOT NULL,
  coverPath TEXT NOT NULL,
  addedAt TEXT NOT NULL,
  missing INTEGER NOT NULL,
  fileStamp TEXT NOT NULL,
  fingerprint TEXT NOT NULL
);

CREATE TABLE SongResult (
  songId INTEGER PRIMARY KEY NOT NULL,
  resultLevel INTEGER NOT NULL,
  result TEXT NOT NULL
);

CREATE TABLE MySongResult (
  songId INTEGER PRIMARY KEY NOT NULL,
  resultLevel INTEGER NOT NULL,
  result TEXT NOT NULL
);

-- The best grade per song, mode (1 built-in, 2 imported), difficulty
-- (0 Easy, 1 Normal, 2 Hard) and rule set (0 Classic, 1 Precise). An older
-- database gets it at start-up, its SongResult and MySongResult records
-- copied in as Normal/Classic (user_version 1 marks the step done).
CREATE TABLE BestResult (
  mode INTEGER NOT NULL,
  songId INTEGER NOT NULL,
  difficulty INTEGER NOT NULL,
  rules INTEGER NOT NULL,
  resultLevel INTEGER NOT NULL,
  result TEXT NOT NULL,
  accuracy REAL NOT NULL DEFAULT 0,
  PRIMARY KEY (mode, songId, difficulty, rules)
);

-- Songs 7, 8 and 9 are sold in the shop; the others are free from the start.
INSERT INTO UserSong (id, locked, downloaded, videoTimes) VALUES
  (1, 0, 1, 0),
  (2, 0, 1, 0),
  (3, 0, 1, 0),
  (4, 0, 1, 0),
  (5, 0, 1, 0),
  (6, 0, 1, 0),
  (7, 1, 1, 0),
  (8, 1, 1, 0),
  (9, 1, 1, 0),
  (10, 0, 1, 0);
