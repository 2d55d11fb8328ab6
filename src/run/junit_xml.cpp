/*
 * Builds the JUnit document as one string, from the suite down to its cases. junit_xml writes the
 * suite's head with counts taken from the cases themselves, then the cases through write_case,
 * then the console's text. Text from the run passes through xml_escaped on its way in, while
 * element names are fixed strings from element_of. Nothing is kept between calls.
 */
#include "run/junit_xml.h"

#include <cstdio>

#include "common/printable.h"

namespace ferrule {

namespace {

// Text for an element's content, or for an attribute's value, where a line break or a
// tab would be read as a space unless written as a reference.
std::string xml_escaped(const std::string &raw, bool attribute) {
    // Runs before the markup is escaped, so the entities added below never pass through it. A
    // double quote then stays bare in content but not in an attribute, where it would end the
    // value.
    const std::string text = escaped_text(raw, text_escapes::layout);
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        case '\t':
            out += attribute ? "&#9;" : "\t";
            break;
        case '\r':
            out += "&#13;"; // a parser would turn a bare one into a line feed
            break;
        default:
            out += c;
        }
    }
    return out;
}

int count(const junit_suite &suite, junit_result result) {
    int n = 0;
    for (const junit_case &c : suite.cases)
        n += c.result == result ? 1 : 0;
    return n;
}

std::string seconds_text(double seconds) {
    char text[32];
    // Rounds to milliseconds: 2.0456 becomes 2.046.
    snprintf(text, sizeof text, "%.3f", seconds);
    return text;
}

// Null stands for a passed test, which gets no element inside its case.
const char *element_of(junit_result result) {
    switch (result) {
    case junit_result::failed:
        return "failure";
    case junit_result::error:
        return "error";
    case junit_result::skipped:
        return "skipped";
    case junit_result::passed:
        break;
    }
    return nullptr;
}

void write_case(std::string &xml, const junit_case &c) {
    xml += "    <testcase name=\"" + xml_escaped(c.name, true) + "\" classname=\"ferrule\"";
    const char *element = element_of(c.result);
    // A passed case closes at once, so a message or text it holds is not written.
    if (element == nullptr) {
        xml += "/>\n";
        return;
    }
    xml +=
        ">\n      <" + std::string(element) + " message=\"" + xml_escaped(c.message, true) + "\"";
    if (c.text.empty()) {
        xml += "/>\n";
    } else {
        xml += ">" + xml_escaped(c.text, false) + "</" + element + ">\n";
    }
    xml += "    </testcase>\n";
}

} // namespace

std::string junit_xml(const junit_suite &suite) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n";
    // A passed case is counted in `tests` alone: four cases with one failed and one skipped give
    // tests 4, failures 1, errors 0 and skipped 1.
    xml += "  <testsuite name=\"" + xml_escaped(suite.name, true) + "\" tests=\"" +
           std::to_string(suite.cases.size()) + "\" failures=\"" +
           std::to_string(count(suite, junit_result::failed)) + "\" errors=\"" +
           std::to_string(count(suite, junit_result::error)) + "\" skipped=\"" +
           std::to_string(count(suite, junit_result::skipped)) + "\" time=\"" +
           seconds_text(suite.seconds) + "\" timestamp=\"" + xml_escaped(suite.timestamp, true) +
           "\">\n";
    for (const junit_case &c : suite.cases)
        write_case(xml, c);
    xml += "    <system-out>" + xml_escaped(suite.system_out, false) + "</system-out>\n";
    xml += "  </testsuite>\n</testsuites>\n";
    return xml;
}

} // namespace ferrule
