// The JUnit document: counts, elements, and escaping that no console text can break.
#include <gtest/gtest.h>

#include "run/junit_xml.h"

namespace {

using namespace ferrule;

TEST(JunitXml, EscapesEveryTextForXml) {
    junit_suite suite;
    suite.name = "ferrule";
    suite.timestamp = "2027-01-04T14:22:01+00:00";
    suite.seconds = 1.5;
    // One case of each result, so each count in the suite element must be 1 and the total 4. The
    // failed case carries a different set of awkward characters in its message than in its output.
    suite.cases = {{"ok \"one\"", junit_result::passed, "", ""},
                   {"two", junit_result::failed, "line\n\"<&>\"\ttab", "\x1b[1m\xff ]]>\r\n"},
                   {"three", junit_result::error, "no adapter", ""},
                   {"four", junit_result::skipped, "no cd", ""}};
    suite.system_out = "a]]>b\x01\xc3\xa9\r\n";
    // Line feeds and tabs become references in the attribute, where a parser would turn them into
    // spaces, but a line feed in element text stays. Carriage returns are references there as
    // well, since a parser would normalise them. Bytes XML cannot carry, such as 0x1b and a lone
    // 0xff, are spelled out as \x1b and \xff.
    EXPECT_EQ(junit_xml(suite),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites>\n"
              "  <testsuite name=\"ferrule\" tests=\"4\" failures=\"1\" errors=\"1\" skipped=\"1\" "
              "time=\"1.500\" timestamp=\"2027-01-04T14:22:01+00:00\">\n"
              "    <testcase name=\"ok &quot;one&quot;\" classname=\"ferrule\"/>\n"
              "    <testcase name=\"two\" classname=\"ferrule\">\n"
              "      <failure message=\"line&#10;&quot;&lt;&amp;&gt;&quot;&#9;tab\">"
              "\\x1b[1m\\xff ]]&gt;&#13;\n</failure>\n"
              "    </testcase>\n"
              "    <testcase name=\"three\" classname=\"ferrule\">\n"
              "      <error message=\"no adapter\"/>\n"
              "    </testcase>\n"
              "    <testcase name=\"four\" classname=\"ferrule\">\n"
              "      <skipped message=\"no cd\"/>\n"
              "    </testcase>\n"
              "    <system-out>a]]&gt;b\\x01\xc3\xa9&#13;\n</system-out>\n"
              "  </testsuite>\n</testsuites>\n");
}

} // namespace
