/// @file
/// File system: paths, file and directory operations over the disk merged with mounted archives,
/// and the table of mounted archives. Depends on the archive format, string utilities, threads, console.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Norvo {
namespace FileSystem {

/// @name Paths
/// Pure string functions; both '/' and the backslash separate components. Any thread may call them.
///@{

/// The canonical relative form: components joined by '/', no "." and no ".." except a leading run of
/// "../" groups (which then stand alone with their trailing '/'); "" is the current directory.
std::string normalizePath(const std::string& path);
/// Everything before the last separator, or "" when there is none ('a/b/' gives 'a/b').
std::string getParentDirectory(const std::string& path);
/// The last component ('a/b/' gives "").
std::string getBaseName(const std::string& path);
/// text without prefix when it starts with it, else text unchanged.
std::string stripPrefix(const std::string& text, const std::string& prefix);
/// Appends to out the names that end in '.' plus one of the extensions (separated by commas and/or
/// spaces, given without dots), in input order; a name equal to out's last element is not repeated.
void filterFilesByExtension(const std::string& extensions, const std::vector<std::string>& fileNames,
                            std::vector<std::string>& out);
///@}

/// @name Mounted archives
/// A mounted archive's entries appear at the root of the relative path space. Reads ask the disk
/// first, then the archives in mount order; an earlier mount shadows a later one. Any thread may
/// mount, unmount and read: one lock guards the table and every call into a mounted archive.
///@{

/// Mounts the archive named (after normalisation) name; mounting it twice does nothing. A file that
/// cannot be opened is logged on "error" and not mounted. The index is built now and not refreshed.
void mountArchive(const std::string& name);
/// Unmounts the archive mounted under that name (after normalisation); nothing when there is none.
void unmountArchive(const std::string& name);
/// Unmounts every archive.
void unmountAllArchives();
///@}

/// @name Files and directories
/// Buffers are allocated with new[] and owned by the caller; null means no data. Any thread may call
/// these; disk operations themselves are not serialised.
///@{

/// Size on disk, else the size recorded in the first archive holding it; -1 when found nowhere.
int getFileSize(const std::string& path);
/// Seconds since 1970-01-01 UTC of the disk file; 0 when the disk does not know it.
int32_t getModificationTime(const std::string& path);
/// Removes the disk file (or empty directory, or a link itself, never what it leads to); true on
/// success.
bool deleteFile(const std::string& path);
/// Moves the disk file to newPath, replacing a file already there, on every platform (atomically
/// where the system can: within one volume on Windows); true on success. A move to another volume
/// or file system fails.
bool renameFile(const std::string& oldPath, const std::string& newPath);
/// True when the path itself is a link on disk (a symbolic link; on Windows also a junction), whatever
/// it leads to, even nowhere. A trailing separator is ignored: 'link/' is the link too.
bool isLink(const std::string& path);
/// The working directory with '/' separators; "" when the platform cannot report it.
std::string getCurrentDirectory();

/// Whole file. length receives the size (-1 when missing, 0 when empty, both give null), plus one
/// when addNullTerminator appends a zero byte.
char* loadFile(const std::string& path, int* length, bool addNullTerminator = false);
/// Exactly length bytes read from offset; bytes past the end of the file read as zero, on disk as in
/// an archive. Null when the path is nowhere or empty, or length or offset is negative.
char* loadFilePart(const std::string& path, int length, int offset);
/// 0 on success, -1 on failure. With createDirectories the parent directories are made first.
///
/// The old file stays whole until the new one is: the data go into a temporary file in the same
/// folder (a name starting with '.', so listings skip it), which is flushed to the disk and then
/// renamed over the old file in one step (on Windows, ReplaceFile, which keeps the old file when the
/// replacement fails). A failure (a full disk, say) returns -1 with the old file as it was and no
/// temporary file left. The new file keeps the old one's permissions (owner and links to it are not
/// kept: it is a new file). A link at path stays a link: the file it leads to is replaced. A device
/// or pipe is written to in place. A save therefore needs the right to make files in the folder.
int saveFile(const std::string& path, const char* data, int length, bool createDirectories = false);
/// Copies a disk file (an archive's copy cannot be copied this way); true on success.
bool copyFile(const std::string& source, const std::string& destination);
/// Copies a file, or a directory with everything listed in it (folders of mounted archives included:
/// they are made, and walked); files are copied from the disk only, as copyFile does. Every entry is
/// tried: one that is left out gets one line on "warning" ("Recursive copy left out \"PATH\": WHY"),
/// one that fails one line on "error" ("Recursive copy of \"PATH\" failed: WHY"), and the result is
/// false when anything was not copied. Left out, each with its line: a link that leads nowhere,
/// anything that is neither a regular file nor a folder (a pipe, a device, a socket: never opened, so
/// nothing blocks), and a listed name that is empty, "." or ".." (only a damaged archive lists one).
/// Failed: a file that lies only in a mounted archive, a folder that cannot be searched (it is made,
/// empty), a file that cannot be read or written, a folder that cannot be made. An empty source or
/// destination is refused (false, one line on "error", nothing read or written): the empty path
/// lists the root of the file system.
///
/// Links on disk (symbolic links; on Windows also junctions): a link to a file is copied as a file,
/// holding what the file holds. A link to a folder is never walked through, since it may lead out of
/// the tree or back up into it: it is left out of the copy (nothing is made for it), one line on
/// "warning" names it, and the copy goes on; this alone does not make the result false. This holds
/// for source itself too.
bool copyRecursive(const std::string& source, const std::string& destination);

/// True for a directory on disk or, unless diskOnly, in a mounted archive. "" and "." are always
/// directories.
bool isDirectory(const std::string& path, bool diskOnly = false);
/// True for anything on disk or, unless diskOnly, an entry or directory of a mounted archive.
bool fileExists(const std::string& path, bool diskOnly = false);
const int FILELOCATION_ARCHIVE = 1;  ///< bit of getFileLocation: in some mounted archive
const int FILELOCATION_DISK = 2;     ///< bit of getFileLocation: on disk
/// Where the path is found: FILELOCATION_ARCHIVE and FILELOCATION_DISK combined, 0 when nowhere.
int getFileLocation(const std::string& path);

/// Append bare names, sorted and without duplicates: the union of the disk directory (skipping names
/// that start with '.') and the same directory in every mounted archive. Always true. The disk side
/// searches directory + "/*", so an empty directory searches the root of the file system.
bool getDirectoryListing(const std::string& directory, std::vector<std::string>& list);
/// The names of getDirectoryListing that are directories; always true.
bool getSubdirectories(const std::string& directory, std::vector<std::string>& list);
/// The names of getDirectoryListing that are not directories; always true.
bool getNonDirectories(const std::string& directory, std::vector<std::string>& list);

/// Deletes a file, or a directory with everything listed in it; logs each failing child on "error".
/// A link on disk (a symbolic link; on Windows also a junction) is removed itself and never walked
/// through, whatever it leads to, so nothing outside the tree is touched; path itself too.
/// An empty path is refused (false, one line on "error", nothing touched): it would list, and so
/// delete, the root of the file system. A listed name that is empty, "." or ".." (only a damaged
/// archive lists one) is not walked into and counts as a failing child.
bool deleteRecursive(const std::string& path);
/// Makes the directory and every missing parent; true when it exists afterwards.
bool makeDirectories(const std::string& path);
/// Makes the directories that the file's path needs; true when they exist afterwards.
bool makeDirectoryForFile(const std::string& path);
///@}

}  // namespace FileSystem
}  // namespace Norvo
