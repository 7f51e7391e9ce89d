// The program's spine: parse the command line, frame the run with "Start:" and "Finish:",
// prepare the output directory and call the handler that the "job" option names.
#pragma once

#include <string>

#include "base/command_line.h"
#include "base/output_lock.h"
#include "base/rank_exchange.h"
#include "base/system_parameters.h"

namespace lodmatch {

// Creates the "output" directory (as typed, with its parents) when the options name one.
void createOutputDirectory(const OptionMap& options);

// Holds the output stem of `parameters` for a job and clears what killed runs on it left
// behind.
OutputLock lockOutputs(const SystemParameters& parameters);

// True when the auto job of `options` can share its work over ranks: the model it fits
// itself, not refine=trees (trees the fit calls for run on rank 0).
bool autoSharesOverRanks(const OptionMap& options);

// The auto job (model fitted, trees only when it is unsure of many pairs) as every rank of
// `ranks` runs it: they share reading the subjects, picking candidates and comparing them, and
// rank 0 fits the model, trains any trees and writes the files and the report.
void runSharedAuto(const OptionMap& options, SystemParameters parameters,
                   const RankExchange& ranks);

// Builds the run parameters from `options`, creates the "output" directory (as typed, with its
// parents) and runs the job. Throws Failure when the job fails.
void runJob(OptionMap options);

// The usage summary printed for "help" or a command line without a job.
std::string usageText();

// The whole program: returns the exit code (0 success, 1 data or I/O error, 2 usage error).
// Failures are printed to standard error as "lodmatch: <message>".
int runProgram(int argc, const char* const* argv);

}  // namespace lodmatch
