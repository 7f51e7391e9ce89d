#include "base/failure.h"

namespace lodmatch {

std::string failureMessage(std::string_view what, std::string_view subject,
                           std::string_view reason) {
    std::string message;
    for (std::string_view part : {what, subject, reason}) {
        if (part.empty()) continue;
        if (!message.empty()) message += ": ";
        message += part;
    }
    return message;
}

void failData(std::string_view what, std::string_view subject, std::string_view reason) {
    throw Failure(exitDataError, failureMessage(what, subject, reason));
}

void failUsage(std::string_view what, std::string_view subject, std::string_view reason) {
    throw Failure(exitUsageError, failureMessage(what, subject, reason));
}

}  // namespace lodmatch
