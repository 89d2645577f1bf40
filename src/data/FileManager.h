// FileManager: the first-run copy of packaged files (above all the prepared
// analysis files of the built-in songs) into the persistent data folder.
// The catalogue's CopyFile table lists them; each copy is remembered in the
// setting named after the file (1 = copied), so a file moves once per
// installation. A file already at its destination is never overwritten.
//
// The package keeps a first-run file either at its top level or in the
// sub-folder it is copied to; both are looked up, in that order.
#pragma once
#include <string>

#include "data/DataRows.h"

class FileManager {
public:
  // Copies every listed file not yet marked, then logs "All File is copy".
  // A packaged file that cannot be read is reported, left unmarked (tried
  // again at the next start) and the rest are still copied; the closing
  // line then says how many are missing instead of claiming success.
  // Returns whether every listed file is in place.
  static bool FirstOpenApp();
  // Copies one file (unless already at its destination) and marks it.
  // Returns false, with an error logged, when the packaged file cannot be
  // read or the catalogue row names an unsafe path; file-system errors while
  // writing are raised.
  static bool DoCopyFile(const CopyFile& copyFile);
  // Writes the packaged copy of the first-run file `filename` over the one
  // in the persistent folder (a damaged prepared file). False, with the
  // reason logged, when the catalogue lists no such file or it cannot be
  // read or written.
  static bool RestorePackagedFile(const std::string& filename);
  // Whether the setting `filename` is greater than 0.
  static bool IsCopyFile(const std::string& filename);
};
