// The five report formats byte for byte: the documented layouts, the empty cases, escaping
// and quoting, the JSON number rule and the element and member names.

#include <gtest/gtest.h>

#include <string>

#include "app/reporting/Reporting.CSV.h"
#include "app/reporting/Reporting.HTML.h"
#include "app/reporting/Reporting.JSON.h"
#include "app/reporting/Reporting.Names.h"
#include "app/reporting/Reporting.TXT.h"
#include "app/reporting/Reporting.XML.h"
#include "app/reporting/tests/ReportTestTable.h"
#include "tests/support/CommaLocale.h"

using namespace quenvail;
using namespace quenvail::app;
using app::testing::ReportTable;
using app::testing::ReportText;

namespace {

// The UTF-8 byte order mark. The TXT and CSV expectations begin with it; the HTML, XML and JSON
// ones begin directly with their first character.
const std::string kBom = "\xEF\xBB\xBF";

// The last braces leave the optional summary without a value, so WriteTable makes no BeginSummary
// call for this table.
const ReportTable kPrinter{"Devices", {"IP address", "Name"}, {{"192.168.1.10", "printer"}}, {}};
// Headings without a caption, record or summary: it shows what each format still writes when there
// is nothing to list.
const ReportTable kEmpty{"", {"IP address", "Name"}, {}, {}};

TEST(ReportTxtTest, RightAlignsColumnsUnderARule) {
    EXPECT_EQ(ReportText<TTextReportWriter>(kPrinter), kBom +
                                                           "Devices\r\n"
                                                           "  IP address    Name\r\n"
                                                           "============ =======\r\n"
                                                           "192.168.1.10 printer\r\n");
    // An empty caption still gives its line; no records: headings and rule only.
    EXPECT_EQ(ReportText<TTextReportWriter>(kEmpty), kBom +
                                                         "\r\n"
                                                         "IP address Name\r\n"
                                                         "========== ====\r\n");
}

TEST(ReportTxtTest, WidthsCountCharactersNotBytes) {
    // Five letters, eight bytes: the column is five wide. The summary is one more row.
    const ReportTable table{"", {"Ésaïe", "n"}, {{"ab", "€"}}, std::vector<std::string>{"é", "12"}};
    // The summary counts for the widths too: its "12" makes the second column two wide, so "n" and
    // "€" each get one space of padding although no heading or record there is longer than one
    // character.
    EXPECT_EQ(ReportText<TTextReportWriter>(table), kBom +
                                                        "\r\n"
                                                        "Ésaïe  n\r\n"
                                                        "===== ==\r\n"
                                                        "   ab  €\r\n"
                                                        "    é 12\r\n");
}

TEST(ReportCsvTest, QuotesHeadingsAndValuesThatNeedIt) {
    // Headings are quoted even where nothing in them asks for it, and values only on need: the
    // address stays bare while the space in "my printer" brings quotes. A quote inside a quoted
    // text is doubled. The caption line stands unquoted, and an empty line ends the table.
    const ReportTable table{"Devices", {"IP address", "Say \"hi\""}, {{"192.168.1.10", "my printer"}}, {}};
    EXPECT_EQ(ReportText<TCSVReportWriter>(table, ','), kBom +
                                                            "Devices\r\n"
                                                            "\"IP address\",\"Say \"\"hi\"\"\"\r\n"
                                                            "192.168.1.10,\"my printer\"\r\n"
                                                            "\r\n");
    // Without records the closing empty line follows the headings directly, and the empty caption
    // keeps its own line, so the headings stay on line two.
    EXPECT_EQ(ReportText<TCSVReportWriter>(kEmpty, ';'), kBom + "\r\n\"IP address\";\"Name\"\r\n\r\n");

    struct Case {
        const char* value;
        char separator;
        const char* written;
    };
    // Quotes come from a space, a quote, a line break or the separator in use. The separator is
    // per writer: "a;b" is bare in a comma file and quoted in a semicolon file, and "a,b" the
    // other way round. A tab alone does not cause quoting.
    const Case cases[] = {
        {"printer", ',', "printer"},
        {"0042", ',', "0042"},
        {"=cmd", ',', "=cmd"},
        {"a b", ',', "\"a b\""},
        {"say \"x\"", ',', "\"say \"\"x\"\"\""},
        // A value holding the separator or a line break is quoted too, or it would shift
        // the columns or split the record.
        {"a,b", ',', "\"a,b\""},
        {"a;b", ',', "a;b"},
        {"a;b", ';', "\"a;b\""},
        {"a,b", ';', "a,b"},
        {"a\r\nb", ',', "\"a\r\nb\""},
        {"a\nb", ';', "\"a\nb\""},
        {"a\tb", ',', "a\tb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The value under test is the first of two columns, so the separator and the "x" after it
        // show that the record still splits in the right place.
        const ReportTable one{"", {"v", "w"}, {{c.value, "x"}}, {}};
        const std::string separator(1, c.separator);
        EXPECT_EQ(ReportText<TCSVReportWriter>(one, c.separator),
                  kBom + "\r\n\"v\"" + separator + "\"w\"\r\n" + c.written + separator + "x\r\n\r\n");
    }
}

TEST(ReportCsvTest, SeparatorFollowsTheDecimalPointOfTheLocale) {
    // This must come before the comma locale is set up: it relies on the "C" locale a program
    // starts in, whose decimal point is a dot.
    EXPECT_EQ(CsvListSeparator(), ',');
    testsupport::CommaLocale locale;
    if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma is available";
    // With a comma as the decimal mark, a comma between values would be ambiguous, so the list
    // separator changes to a semicolon.
    EXPECT_EQ(CsvListSeparator(), ';');
    rtl::TMemoryStream stream;
    // A writer made without a separator argument takes the one of the current locale.
    EXPECT_EQ(TCSVReportWriter(stream).Separator(), ';');
}

TEST(ReportHtmlTest, WritesThePageWithEscapedCells) {
    // The page title comes from this shared variable and not from the table, so it has to be set
    // before the report is written.
    ReportTitle = "Found <devices>";
    const ReportTable table{"Devices & more", {"IP address", "Name"}, {{"192.168.1.10", "a <b> & 'c' \"d\""}}, {}};
    const std::string page = ReportText<THTMLReportWriter>(table);
    // Cleared before the comparison, so that a mismatch does not leave the title behind for later
    // tests; the empty-table test expects an empty title element.
    ReportTitle.clear();
    EXPECT_EQ(page,
              "<!DOCTYPE html>\r\n"
              "<html>\r\n"
              " <head>\r\n"
              "  <meta charset=\"UTF-8\">\r\n"
              "  <title>Found &lt;devices&gt;</title>\r\n"
              "  <style>th { background-color: gold; }\r\n"
              "td { background-color: lightyellow; padding: 10px; }\r\n"
              ".sum {font-weight: bold; }\r\n"
              "table { border-spacing: 2px; }</style>\r\n"
              " </head>\r\n"
              " <body>\r\n"
              "  <table id=\"export\">\r\n"
              "   <caption>Devices &amp; more</caption>\r\n"
              "   <tr>\r\n"
              "    <th>IP address</th>\r\n"
              "    <th>Name</th>\r\n"
              "   </tr>\r\n"
              "   <tr>\r\n"
              "    <td>192.168.1.10</td>\r\n"
              "    <td>a &lt;b&gt; &amp; &apos;c&apos; &quot;d&quot;</td>\r\n"
              "   </tr>\r\n"
              "  </table>\r\n"
              " </body>\r\n"
              "</html>\r\n");
}

TEST(ReportHtmlTest, EmptyTableAndSummary) {
    const ReportTable table{"", {"n"}, {}, std::vector<std::string>{"3"}};
    const std::string page = ReportText<THTMLReportWriter>(table);
    // Compares only from the body on, as the head has its own test. If the body tag were absent,
    // find would give npos and substr would throw, which fails the test.
    const std::string body = page.substr(page.find(" <body>"));
    EXPECT_EQ(body,
              " <body>\r\n"
              "  <table id=\"export\">\r\n"
              "   <tr>\r\n"
              "    <th>n</th>\r\n"
              "   </tr>\r\n"
              "   <tr class=\"sum\">\r\n"
              "    <td>3</td>\r\n"
              "   </tr>\r\n"
              "  </table>\r\n"
              " </body>\r\n"
              "</html>\r\n");
    // An empty title still gets its element, whereas an empty caption is left out of the table
    // above.
    EXPECT_NE(page.find("<title></title>"), std::string::npos);
}

TEST(ReportTagWriterTest, AttributesAsGivenIdsEscapedAndLineBreaksUnindented) {
    rtl::TMemoryStream stream;
    {
        // The writer has its own scope because its destructor writes the closing tag of "a"; the
        // stream is complete only after the block.
        TTagStreamWriter writer(stream);
        // IdAttribute escapes the value it is given, so the quote in x"y cannot end the attribute
        // early. The attribute text passed to WriteElement below goes out unchanged, so its caller
        // has to escape it.
        writer.OpenTag("a", writer.IdAttribute("x\"y"));
        writer.WriteElement("b", "one\r\ntwo", "k=\"v\"");
        // WriteElement closes its own tag, so only "a" is still open.
        EXPECT_EQ(writer.Depth(), 1);
        // Destruction closes what is open.
    }
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()),
              "<a id=\"x&quot;y\">\r\n"
              " <b k=\"v\">one\r\ntwo</b>\r\n"
              "</a>\r\n");
    // A second writer on the same stream has nothing open, whatever an earlier writer put there,
    // so closing a tag is an error.
    TTagStreamWriter writer(stream);
    EXPECT_THROW(writer.CloseTag(), EReportError);
}

TEST(ReportXmlTest, WritesTheDocument) {
    // The last cell puts markup characters and a CR LF together: "<" and "&" become entities and
    // the carriage return a reference, while the line feed stays as it is and the text after it is
    // not indented.
    const ReportTable table{"Devices", {"IP address", "MAC address", "Ping time"},
                            {{"192.168.1.10", "001122334455", "a<b & c\r\nd"}}, {}};
    EXPECT_EQ(ReportText<TXMLReportWriter>(table),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<root>\r\n"
              " <table id=\"export\">\r\n"
              "  <caption>Devices</caption>\r\n"
              "  <records>\r\n"
              "   <record>\r\n"
              "    <ip-address>192.168.1.10</ip-address>\r\n"
              "    <mac-address>001122334455</mac-address>\r\n"
              // A carriage return as a reference, so that readers keep it.
              "    <ping-time>a&lt;b &amp; c&#13;\nd</ping-time>\r\n"
              "   </record>\r\n"
              "  </records>\r\n"
              " </table>\r\n"
              "</root>\r\n");
}

// Names from the network may hold characters XML cannot: they show as U+FFFD, so that the
// file stays readable.
TEST(ReportXmlTest, CharactersXmlCannotHoldShowAsReplacementCharacters) {
    // The cell is a std::string because one case holds a NUL. That case passes its length, 5, to
    // the constructor; from the bare literal the string would end after "nul".
    struct Case {
        std::string cell;
        std::string written;
    };
    // Each unusable character gives one U+FFFD, however many bytes it took: the three bytes of
    // U+FFFE become one replacement, as does the single byte FF. The last case shows replacement
    // and escaping working in the same text.
    const Case cases[] = {
        {"tab\tkept", "tab\tkept"},
        {std::string("nul\0x", 5), "nul\xEF\xBF\xBDx"},
        {"bell\x07 esc\x1B", "bell\xEF\xBF\xBD esc\xEF\xBF\xBD"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
        {"not \xEF\xBF\xBE a character", "not \xEF\xBF\xBD a character"},
        {"<\x01>", "&lt;\xEF\xBF\xBD&gt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const ReportTable table{"", {"Name"}, {{c.cell}}, {}};
        const std::string text = ReportText<TXMLReportWriter>(table);
        // Looks for the one element only; the layout around it is covered by the whole-document
        // tests.
        EXPECT_NE(text.find("<name>" + c.written + "</name>"), std::string::npos) << text;
    }
}

TEST(ReportXmlTest, EmptyTableAndSummary) {
    // The empty caption gives no element, but "records" is still opened and closed, so a reader
    // finds it even in an empty report.
    EXPECT_EQ(ReportText<TXMLReportWriter>(kEmpty),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<root>\r\n"
              " <table id=\"export\">\r\n"
              "  <records>\r\n"
              "  </records>\r\n"
              " </table>\r\n"
              "</root>\r\n");
    // The summary stands after "records", not inside it, and its values take the same column names
    // as those of a record.
    const ReportTable table{"", {"First Seen"}, {{"x"}}, std::vector<std::string>{"y"}};
    EXPECT_EQ(ReportText<TXMLReportWriter>(table),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
              "<root>\r\n"
              " <table id=\"export\">\r\n"
              "  <records>\r\n"
              "   <record>\r\n"
              "    <first-seen>x</first-seen>\r\n"
              "   </record>\r\n"
              "  </records>\r\n"
              "  <summary>\r\n"
              "   <first-seen>y</first-seen>\r\n"
              "  </summary>\r\n"
              " </table>\r\n"
              "</root>\r\n");
}

TEST(ReportJsonTest, WritesTheDocument) {
    // The JSON text ends at its last brace without a line break, unlike the other formats. The
    // address is no integer, so it is written as a string.
    EXPECT_EQ(ReportText<TJSONReportWriter>(kPrinter),
              "{\r\n"
              " \"tables\": [\r\n"
              "  {\r\n"
              "   \"id\": \"export\",\r\n"
              "   \"caption\": \"Devices\",\r\n"
              "   \"records\": [\r\n"
              "    {\r\n"
              "     \"ip-address\": \"192.168.1.10\",\r\n"
              "     \"name\": \"printer\"\r\n"
              "    }\r\n"
              "   ]\r\n"
              "  }\r\n"
              " ]\r\n"
              "}");
}

TEST(ReportJsonTest, EmptyTableAndSummary) {
    // The empty array holds a blank line: one line break follows the opening bracket and another
    // comes before the closing one.
    EXPECT_EQ(ReportText<TJSONReportWriter>(kEmpty),
              "{\r\n"
              " \"tables\": [\r\n"
              "  {\r\n"
              "   \"id\": \"export\",\r\n"
              "   \"records\": [\r\n"
              "\r\n"
              "   ]\r\n"
              "  }\r\n"
              " ]\r\n"
              "}");
    // The summary follows the same number rule as the records, so "1" and "2" both lose their
    // quotes. The comma after the records array appears only because a summary follows.
    const ReportTable table{"", {"n"}, {{"1"}}, std::vector<std::string>{"2"}};
    EXPECT_EQ(ReportText<TJSONReportWriter>(table),
              "{\r\n"
              " \"tables\": [\r\n"
              "  {\r\n"
              "   \"id\": \"export\",\r\n"
              "   \"records\": [\r\n"
              "    {\r\n"
              "     \"n\": 1\r\n"
              "    }\r\n"
              "   ],\r\n"
              "   \"summary\": {\r\n"
              "    \"n\": 2\r\n"
              "   }\r\n"
              "  }\r\n"
              " ]\r\n"
              "}");
}

TEST(ReportJsonTest, NumbersOnlyInTheirOneDecimalForm) {
    struct Case {
        const char* value;
        const char* written;
    };
    const Case cases[] = {
        {"-7", "-7"},
        {"0", "0"},
        {"42", "42"},
        {"18446744073709551615", "18446744073709551615"},
        {"-9223372036854775808", "-9223372036854775808"},
        // Texts that only look like numbers stay texts: a name "0042", a MAC address
        // without separators, a port "0800" would lose their leading zeros.
        {"0042", "\"0042\""},
        {"001122334455", "\"001122334455\""},
        {"-0", "\"-0\""},
        {"+1", "\"+1\""},
        {"0x10", "\"0x10\""},
        {"$10", "\"$10\""},
        {" 1", "\" 1\""},
        {"7.5", "\"7.5\""},
        {"192.168.1.1", "\"192.168.1.1\""},
        {"18446744073709551616", "\"18446744073709551616\""},
        {"-9223372036854775809", "\"-9223372036854775809\""},
        {"", "\"\""},
        {"-", "\"-\""},
        {"a\"b\\c/", "\"a\\\"b\\\\c/\""},
        {"\x01\t\n\x1f\x7f é", "\"\\u0001\\u0009\\u000a\\u001f\x7f é\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        rtl::TMemoryStream stream;
        TJsonWriter writer(stream);
        writer.BeginObject();
        writer.WriteMember("v", c.value);
        // The object is still open at this point, so the expected text stops right after the value
        // with no closing brace.
        EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), std::string("{\r\n \"v\": ") + c.written);
    }
    // The integer overload writes the number's decimal text.
    rtl::TMemoryStream stream;
    {
        TJSONReportWriter writer(stream);
        writer.BeginTable("", "");
        writer.WriteHeader(std::vector<std::string>{"n"});
        writer.BeginRecord();
        // The explicit int64_t selects the integer overload; the text form "-7" is covered by the
        // first case above.
        writer.WriteValue(int64_t{-7});
        writer.EndRecord();
        writer.EndTable();
    }
    // The line break right after -7 shows that the number is unquoted and that nothing follows it
    // in the record.
    EXPECT_NE(std::string(stream.Bytes().begin(), stream.Bytes().end()).find("\"n\": -7\r\n"), std::string::npos);
}

TEST(ReportJsonTest, RefusesCallsOutOfOrderWritingNothing) {
    rtl::TMemoryStream stream;
    TJsonWriter writer(stream);
    // Runs a call that must throw EReportError with exactly this message, then checks that the
    // stream has not grown. The size is taken before the call, so a partly written token would
    // show. Another exception type is not caught here and fails the test.
    auto refused = [&](auto call, const char* message) {
        const int64_t before = stream.Size();
        try {
            call();
            ADD_FAILURE() << "no error for " << message;
        } catch (const EReportError& e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_EQ(stream.Size(), before) << message;
    };
    // One writer serves all the refusals, and the calls between them build the state each needs:
    // first nothing open, then an array as the innermost container. The complete text at the end
    // shows that no refused call disturbed that state.
    refused([&] { writer.EndContainer(); }, "No open array or object to close");
    refused([&] { writer.WriteMember("a", "b"); }, "No open container to write a value.");
    writer.BeginObject();
    writer.BeginArray("list");
    refused([&] { writer.BeginArray(); }, "Arrays can only contain objects");
    refused([&] { writer.WriteMember("a", "b"); }, "Values can only be written within an object.");
    writer.BeginObject();
    // Three levels are open: the outer object, the array "list" and the object in it.
    EXPECT_EQ(writer.Depth(), 3);
    // Closes from the innermost level outwards, each bracket indented by one space per level still
    // open around it.
    writer.EndAll();
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()),
              "{\r\n \"list\": [\r\n  {\r\n\r\n  }\r\n ]\r\n}");
}

TEST(ReportNamesTest, HeadingsBecomeValidLowerCaseNames) {
    struct Case {
        const char* heading;
        const char* name;
    };
    // Characters are replaced one for one and runs are not merged: in "Temps (ms)" the space and
    // the bracket give two hyphens. A bad first character is kept behind an added "_", so the five
    // characters of "<&>" with its quotes become "_-----". An empty heading gives "_", so that an
    // element or member still has a name.
    const Case cases[] = {
        {"IP address", "ip-address"},
        {"First Seen", "first-seen"},
        {"MAC address", "mac-address"},
        {"Ping time", "ping-time"},
        {"vendor.name_2", "vendor.name_2"},
        // Unicode's lower case, the same in every locale: no dotless i, no final sigma.
        {"ÄÖÜ ÉTÉ", "äöü-été"},
        {"IŞIK", "işik"},
        {"ΣΑΣ", "σασ"},
        {"ИМЯ", "имя"},
        {"名前", "名前"},
        // Characters no name may hold become "-"; a name must not begin with a digit,
        // "-" or ".".
        {"Temps (ms)", "temps--ms-"},
        {"Nom de l'hôte", "nom-de-l-hôte"},
        {"a:b", "a-b"},
        {"1st seen", "_1st-seen"},
        {"-x", "_-x"},
        {"\"<&>\"", "_-----"},
        {"", "_"},
        {"a\xFF", "a-"},
    };
    for (const Case& c : cases) EXPECT_EQ(ColumnName(c.heading), c.name) << c.heading;
}

}  // namespace
