// --junit: the run's JUnit XML report, read back with libxml2 as a CI system reads it.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "cli/pcdrv_session.h"

namespace {

// What a CI system takes from the report.
struct read_report {
    // Stays false when the parser returns no document, so a test must check it before it trusts
    // the other fields.
    bool well_formed = false;
    std::string suite_counts;       // "tests failures errors skipped"
    std::vector<std::string> cases; // "name: passed", "name: failure MESSAGE", ...
    std::string system_out;
};

// xmlGetProp returns a copy that the caller must free, so the text is moved into a string first. A
// missing attribute reads as "", the same as an empty one.
std::string attribute(xmlNode *node, const char *name) {
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    std::string text = value != nullptr ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return text;
}

// The parser has already resolved entities and CDATA, so this is the text as a reader sees it, not
// as it is spelled in the file.
std::string content(xmlNode *node) {
    xmlChar *value = xmlNodeGetContent(node);
    std::string text = value != nullptr ? reinterpret_cast<const char *>(value) : "";
    xmlFree(value);
    return text;
}

// The type is checked first because the line breaks and indentation between elements are nodes of
// the tree too.
bool named(xmlNode *node, const char *name) {
    return node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

read_report parse_report(const std::string &path) {
    read_report report;
    // Without a recovery option, libxml2 gives no document for XML that is not well formed. NONET
    // keeps it off the network, and NOERROR keeps its messages out of the test's output.
    xmlDoc *doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
    if (doc == nullptr) return report;
    report.well_formed = true;
    xmlNode *suites = xmlDocGetRootElement(doc);
    // With several suites the counts would be those of the last one, while the cases of all would
    // be gathered in one list.
    for (xmlNode *suite = suites->children; suite != nullptr; suite = suite->next) {
        if (!named(suite, "testsuite")) continue;
        report.suite_counts = attribute(suite, "tests") + " " + attribute(suite, "failures") + " " +
                              attribute(suite, "errors") + " " + attribute(suite, "skipped");
        for (xmlNode *node = suite->children; node != nullptr; node = node->next) {
            if (named(node, "system-out")) report.system_out = content(node);
            if (!named(node, "testcase")) continue;
            // A test case without a child element passed. Otherwise the child's name and message
            // make the verdict: a failure element with the message "not ok 2 - dma" in the case
            // "dma" gives "dma: failure not ok 2 - dma".
            std::string verdict = "passed";
            for (xmlNode *inner = node->children; inner != nullptr; inner = inner->next)
                if (inner->type == XML_ELEMENT_NODE)
                    verdict = reinterpret_cast<const char *>(inner->name) + std::string(" ") +
                              attribute(inner, "message");
            report.cases.push_back(attribute(node, "name") + ": " + verdict);
        }
    }
    // Frees the nodes as well; the report holds its own copies of their text.
    xmlFreeDoc(doc);
    return report;
}

// The exit status alone cannot tell a failed test from a tool that could not run: "fail" and "no
// adapter" both end with 1. The counts can, with "1 1 0 0" for the first and "1 0 1 0" for the
// second. A time-out counts as a failure, though its status is 124.
TEST(JunitReport, TellsTheTestsFailureFromTheToolsError) {
    // Holds what XML finds hard: an escape character, markup signs, the "]]>" that closes CDATA, a
    // byte that is not UTF-8, and a carriage return.
    const std::string text = "text \"boot \\x1b[1m<ok> & \\\"]]>\\\" \\xff\\r\\n\"\n";
    const struct {
        const char *what;
        std::string scenario;
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string counts;
        std::vector<std::string> cases;
    } cases[] = {
        {"pass",
         "",
         text + "text \"PASS\\n\"\n",
         {"-c", "--until", "PASS"},
         0,
         "1 0 0 0",
         {"ferrule: passed"}},
        {"fail",
         "",
         text + "text \"FAIL: dma <3>\\n\"\n",
         {"-c", "--fail-on", "FAIL"},
         1,
         "1 1 0 0",
         {"ferrule: failure FAIL: dma <3>"}},
        {"time-out",
         "",
         text,
         {"-c", "--max-time", "0.5"},
         124,
         "1 1 0 0",
         {"ferrule: failure timed out after --max-time 0.5 s"}},
        {"refusal",
         "",
         "",
         {"-e", "-f", "nosuch.exe"},
         2,
         "1 0 1 0",
         {"nosuch.exe: error File 'nosuch.exe' not found !"}},
        {"no adapter",
         "adapter absent\n",
         "",
         {"-c", "--until", "PASS"},
         1,
         "1 0 1 0",
         {"ferrule: error Unable to open USB device: -3 (device not found)"}},
        {"tap",
         "",
         "text \"1..3\\nok 1 - boots\\nnot ok 2 - dma\\nok 3 # SKIP no cd\\n\"\n",
         {"-c", "--tap"},
         1,
         "3 1 0 1",
         {"boots: passed", "dma: failure not ok 2 - dma", "test 3: skipped no cd"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        host_dir host;
        console_dir console;
        console.scenario(c.scenario + "program program.txt\nprogram_starts open\n");
        console.write("program.txt", std::vector<uint8_t>(c.program.begin(), c.program.end()));
        auto args = c.args;
        args.insert(args.end(), {"--junit", host.file("report.xml")});
        run_options options;
        // The run starts in the empty host directory, so the relative name nosuch.exe finds no
        // file there.
        options.working_directory = host.path;
        const auto run = run_ferrule(args, console, options);
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        const read_report report = parse_report(host.file("report.xml"));
        ASSERT_TRUE(report.well_formed) << file_text(host.file("report.xml"));
        EXPECT_EQ(report.suite_counts, c.counts);
        EXPECT_EQ(report.cases, c.cases);
        // rfind from position 0 asks whether the program starts with `text`, which holds for pass,
        // fail and time-out.
        if (!c.program.empty() && c.program.rfind(text, 0) == 0) {
            // The escape character and the 0xff byte come back as visible \x1b and \xff, since XML
            // 1.0 cannot carry the first. A parser turns a raw CR LF into LF, so the \r survives
            // only if the report wrote it as a character reference. Only the start is compared, as
            // more text may follow.
            EXPECT_EQ(report.system_out.rfind("boot \\x1b[1m<ok> & \"]]>\" \\xff\r\n", 0), 0u)
                << report.system_out;
        }
    }
}

// Written whole or not at all: one that cannot be written fails a run that passed, and
// leaves nothing behind.
TEST(JunitReport, OneThatCannotBeWrittenFailsThePassedRun) {
    host_dir host;
    console_dir console;
    const std::string program = "text \"PASS\\n\"\n";
    console.scenario("program program.txt\nprogram_starts open\n");
    console.write("program.txt", std::vector<uint8_t>(program.begin(), program.end()));
    // The directory "none" does not exist, so the report cannot be created; the match on PASS
    // would otherwise end the run with 0.
    const auto run =
        run_ferrule({"-c", "--until", "PASS", "--junit", host.file("none/report.xml")}, console);
    EXPECT_NE(
        run.out.find("Unable to write the JUnit report '" + host.file("none/report.xml") + "': "),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.status, 1);
    // The missing directory must not have been made on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(host.file("none")));
}

} // namespace
