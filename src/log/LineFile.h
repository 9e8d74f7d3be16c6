// Appending whole records to a file that several writers append to (logs, the day file of
// notifications): a record is in the file entirely or not at all, and the first failure of each
// log file is reported once on stderr.
#pragma once

#include <string>

namespace Log {

// Makes every missing directory on the way to path (the part after the last separator is
// the file name; '/' and '\\' both separate).
void makeParentDirectories(const std::string& path);

// How appending a record ended.
enum class Appended {
    Whole,      // every byte of the record is in the file
    NotOpened,  // the file could not be opened or created; errno tells why
    Short,      // the write stopped short and what it wrote was cut off again
};

// Appends record to path, opened in append mode and created with mode 0666 when missing, in
// one write, so records that other processes append to the same file at the same time never
// cut into it. A write that stops short is undone. Makes no directory and reports nothing.
Appended appendAtOnce(const std::string& record, const std::string& path);

// Appends record (one or more whole lines) to path, opened in append mode and created with
// mode 0666 when missing (a removed directory is made again). Appends of the process go one
// at a time. A write that stops short (disk full, file size limit) is undone: the file is cut
// back to where the record began, so the next record never joins a half line. The first
// failure of each path in the process, to open or to write, writes one message on stderr,
// "Error creating the file. path is <path>" or "Error writing the file. path is <path>";
// later failures of that path are silent. True when the record was appended whole.
bool appendWholeRecord(const std::string& record, const std::string& path);

}  // namespace Log
