// The files a run shares the working directory with (the engine's exchange
// and scratch files, the reports of the pedigree checks) and the checks, made
// before anything is written, that a run's inputs and outputs keep clear of
// them and of each other.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

// The files the programs exchange with the engine, and the engine's scratch
// files, in the working directory: every engine run may overwrite them.
const std::vector<std::string>& engineFileNames();
// Removes every file of engineFileNames() from the working directory.
void delete_intermediate_files();
// The hidden temporaries a run makes beside the files it writes: "." and
// the file's name, then ".orlex-temporary." and six letters or digits (what
// mkstemp and mkdtemp put in place of the pattern's last six X). Whatever a
// run makes under such a name (a file, a work folder) is of the kind a later
// run clears: removeLeftoverTemporaries.
std::string runTemporaryPattern(const std::filesystem::path& beside);
// Whether the name (of an entry, without its folder) is of that kind.
bool isRunTemporaryName(const std::string& name);
// Marks the temporary open at the descriptor (opened close-on-exec, so that
// no engine program holds it) as this process's until the descriptor is
// closed, which a killed process's end does too. False, when a later run's
// clearance removed it between its making and this call: then make another.
bool holdRunTemporary(int descriptor);
// Removes from the working directory and from the folders of the outputs
// the entries of the temporaries' kind that no process holds: those a killed
// run left. Links and entries of other names stay, so does anything that
// cannot be examined.
void removeLeftoverTemporaries(const std::vector<std::string>& outputs);
// After an engine program failed or left a result file that cannot be
// read: an "Error: " line naming a full disk ("No space left on device") as
// the likely cause when the working directory's disk has less than 1 MiB
// left, which the engine's own messages never say.
void reportFullEngineDisk();
// The engine file that the path names (through a link or another spelling
// too), or "" when it names none: an input of that name would be overwritten
// and removed by the run.
std::string engineFileNamedBy(const std::string& path);
// The name, for mkdtemp, of the hidden folder in the working directory where
// one job of the program run side by side computes: "." + program +
// "_job.orlex-temporary." and six random characters, the kind of name of
// the run's hidden temporaries. The run holds a lock on the folder (flock)
// while it lives and removes it however it ends where it can; one that a
// run killed outright left has no lock, and a later run may clear it.
std::string jobFolderPattern(const std::string& program);
// The reports the store writes into the working directory beside the
// engine's files ("family.err", "mendel.err").
const std::vector<std::string>& reportFileNames();
// The engine file or report that the path names, as engineFileNamedBy does
// for the engine files: an input of that name would be overwritten.
std::string runFileNamedBy(const std::string& path);
// To be called before the first engine file of a run is written. Prints one
// "Error: " line naming every entry of engineFileNames() that exists in the
// working directory (a file, a folder, a link, a dangling link too), with the
// one command that removes them, and returns false: the run would overwrite
// them, or write through them, and the clean-up would remove them. True when
// there is none.
bool refuseExistingEngineFiles();
// Prints an "Error: " line and returns false when a report of
// reportFileNames() in the working directory is a link, which writing the
// report would follow out of the working directory.
bool refuseLinkedReportFiles();
// File options as the command line gave them: each option that was given,
// with its value. Refuses the first whose value is empty (a quoted unset
// shell variable, say), which would otherwise read as an absent option, with
// an "Error: " line naming the option, and returns false; true when none is.
bool checkFileNamesNotEmpty(
    const std::vector<std::pair<std::string, std::string>>& optionsAndNames);
// The inputs of a run, each as the option that named it and the file name.
// Refuses the first that names an engine file or a report, with an "Error: "
// line naming the option, the file and the file it names, and returns false;
// true when none does. Call it before anything is written.
bool checkInputsAreNotEngineFiles(
    const std::vector<std::pair<std::string, std::string>>& optionsAndNames);
// To be called before anything of a run is read or written, with every file
// the run's results go to and the run's inputs (as for
// checkInputsAreNotEngineFiles). Prints an "Error: " line for each output
// that reaches an input (through a link, another spelling or a hard link),
// that names a folder, a file that is not a regular one or a read-only file,
// or whose folder does not exist or cannot be written into, for every two
// outputs that reach one file, and for the folder of the reports
// (reportFileNames()); false after any of them. Outputs that pass are the
// run's: while a RunOutputs lives they are put in place together.
bool checkOutputFiles(const std::vector<std::string>& outputs,
                      const std::vector<std::pair<std::string, std::string>>& inputs);
