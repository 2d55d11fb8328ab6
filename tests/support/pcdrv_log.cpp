/*
 * Turns the console's pcdrv.log into one record per line; replies() builds on request_log() and
 * keeps just the reply text.
 */
#include "support/pcdrv_log.h"

#include <sstream>

std::vector<request_record> request_log(const console_dir &console) {
    std::vector<request_record> records;
    std::istringstream lines(console.read_text("pcdrv.log"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string req, number, field;
        request_record record;
        // The first two words of a line are read to step over them; the third is the code.
        fields >> req >> number >> record.code;
        while (fields >> field) {
            const auto eq = field.find('=');
            // Words without "=" are skipped, and unknown keys match none of the tests below, so a
            // key missing from the line leaves its default.
            if (eq == std::string::npos) continue;
            const auto key = field.substr(0, eq), value = field.substr(eq + 1);
            if (key == "answer") record.answer = value;
            if (key == "reply") record.reply = value;
            if (key == "received") record.received = std::stoul(value);
            if (key == "resends") record.resends = std::stoi(value);
        }
        records.push_back(record);
    }
    return records;
}

std::vector<std::string> replies(const console_dir &console) {
    std::vector<std::string> all;
    for (const auto &record : request_log(console))
        all.push_back(record.reply);
    return all;
}
