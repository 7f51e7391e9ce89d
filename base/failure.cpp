/*
 * Builds message texts and throws them as Failure. Both fail functions join their parts the same
 * way and differ only in the exit code.
 */
#include "base/failure.h"

#include <cerrno>
#include <cstring>

namespace lodmatch {

std::string failureMessage(std::string_view what, std::string_view subject,
                           std::string_view reason) {
    std::string message;
    for (std::string_view part : {what, subject, reason}) {
        // An empty part takes its separator with it: "", "a.bin" and "cannot read file" become
        // "a.bin: cannot read file".
        if (part.empty()) continue;
        if (!message.empty()) message += ": ";
        message += part;
    }
    return message;
}

std::string systemReason(std::string_view reason, int error) {
    std::string text(reason);
    if (error == 0) return text;
    if (!text.empty()) text += ": ";
    return text + std::strerror(error);
}

std::string systemReason(std::string_view reason) {
    // errno is passed by value before any text is built, so allocations there cannot change it.
    return systemReason(reason, errno);
}

void failData(std::string_view what, std::string_view subject, std::string_view reason) {
    throw Failure(exitDataError, failureMessage(what, subject, reason));
}

void failUsage(std::string_view what, std::string_view subject, std::string_view reason) {
    throw Failure(exitUsageError, failureMessage(what, subject, reason));
}

}  // namespace lodmatch
