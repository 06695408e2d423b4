/*
 * Tests the PostScript chart writers by building pages, writing a document with each writer and
 * reading the file back, comparing exact lines or counting pieces of text. Pages are made with new
 * by the helpers below and handed to addPostScriptPage, which owns them afterwards. Many tests
 * also pass the file to renderPostScript and expect it to succeed, so the text must run in the
 * interpreter as well as match. Some tests go further and run Ghostscript with a redefined show,
 * which reports where each text lands on the sheet. That is how they check that texts stay on the
 * page and are narrowed to fit.
 */
#include "postscript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <sstream>
#include <string>

#include "test_support.h"

namespace {

using test_support::readText;
using test_support::renderPostScript;

// Every test writes its files by relative name ("h.ps", "c.ps", "m.ps") under this fixture.
class PostScriptTest : public test_support::TempDirTest {};

// The search restarts one character after each hit, so overlapping hits count: count("aaa", "aa")
// is 2.
int count(const std::string& text, const std::string& part) {
    int found = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

// numberOfBoxes is set to the number of names so that writeHistogramPage does not skip the page. A
// repeated name keeps its last value in the map but appears twice in the drawing order.
PostScriptPage* histogramPage(const std::vector<std::pair<std::string, double>>& bars) {
    auto* page = new PostScriptPage();
    std::map<std::string, double> values;
    std::vector<std::string> names;
    for (const auto& [name, value] : bars) {
        values[name] = value;
        names.push_back(name);
    }
    page->setHistogramBoxNamesAndValues(values, names);
    page->numberOfBoxes = static_cast<int>(names.size());
    return page;
}

PostScriptPage* thetaPage(int points) {
    auto* page = new PostScriptPage();
    page->xMax = 0.5;
    page->yMin = -3.0;
    page->yMax = 3.0;
    for (int i = 0; i < points; ++i) {
        page->curveXValues.push_back(i * 0.01);
        page->curveYValues.push_back(std::sin(i * 0.1) * 2.0);
    }
    return page;
}

// Text outside PostScript strings, so names and labels do not count.
std::string code(const std::string& text) {
    // Matches "(", then any escaped character or any character other than "\" and ")", then ")".
    // An escaped "\)" therefore stays inside its string, and "(M1)show" becomes "()show".
    return std::regex_replace(text, std::regex(R"(\((\\.|[^\\)])*\))"), "()");
}

TEST_F(PostScriptTest, HistogramPageIsWrittenAsLaidOut) {
    PostScript document;
    // Two slots of 600 / 2 = 300 points with the default gap 5 give bars 295 wide. They are placed
    // at y = 700 - 300 * 1 = 400 and 700 - 300 * 2 = 100. Lengths are 0.5 / 1 * 400 = 200 and 400,
    // so the value labels stand at 200 + 105 = 305 and 505.
    PostScriptPage* page = histogramPage({{"M1", 0.5}, {"M2", 1.0}});
    page->title = "T";
    page->subtitle = "S";
    page->infoLine = "I";
    page->xAxisLabel = "Markers";
    page->yAxisLabel = "Lod Score";
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeHistogramPagesIntoPostScriptFile("h.ps"));

    // Slots of 300 points, bars 295 wide; yMax 1 with step 0.5 puts ticks at
    // 100, 300 and 500; the next one (700) would write the label 1 again at
    // 500, over the tick's own.
    const std::string expected =
        "a4\n%%Page: 1 1\n"
        "10 scaleTimes 100 725 moveto -90 rotate (0)show 90 rotate  \n"
        " [3 3] 0 setdash 100 702 moveto  100 100 lineto\n"
        "10 scaleTimes 300 725 moveto -90 rotate (0.5)show 90 rotate  \n"
        " [3 3] 0 setdash 300 702 moveto  300 100 lineto\n"
        "10 scaleTimes 500 725 moveto -90 rotate (1)show 90 rotate  \n"
        " [3 3] 0 setdash 500 702 moveto  500 100 lineto\n"
        "stroke [] 0 setdash 0.9 setlinewidth\n"
        " newpath\n"
        " 0 fillbox 8 scaleTimes 50 404 moveto (M1)show 305 404 moveto (0.5)show  \n"
        " 100 400 moveto   % rightlower coordinate   (x,y)  \n"
        " 0 295 rlineto    % leftlower coordinate    (boxwidth) \n"
        "200 0 rlineto    % leftupper coordinate   (boxheight) \n"
        " 0 -295 rlineto    % rightupper coordinate  (boxwidth) \n"
        " closepath \n .7 fillbox \n"
        " newpath\n"
        " 0 fillbox 8 scaleTimes 50 104 moveto (M2)show 505 104 moveto (1)show  \n"
        " 100 100 moveto   % rightlower coordinate   (x,y)  \n"
        " 0 295 rlineto    % leftlower coordinate    (boxwidth) \n"
        "400 0 rlineto    % leftupper coordinate   (boxheight) \n"
        " 0 -295 rlineto    % rightupper coordinate  (boxwidth) \n"
        " closepath \n .7 fillbox \n"
        "newpath\n0 fillbox\n100 100 moveto\n500 100 lineto\n500 100 moveto\n500 700 lineto\n"
        "500 700 moveto\n100 700 lineto\n100 700 moveto\n100 100 lineto\nstroke   \n"
        "newpath \n"
        "14 scaleTimes 550 50  moveto -90 rotate (1)show 90 rotate\n"
        "14 scaleTimes 560 700 moveto -90 rotate (T) 640 fitshow 90 rotate\n"
        "12 scaleTimes 540 700 moveto -90 rotate (S) 640 fitshow 90 rotate\n"
        "12 scaleTimes 520 700 moveto -90 rotate (I) 640 fitshow 90 rotate\n"
        "14 scaleTimes 30 390 moveto -90 rotate (Markers) 370 fitshow 90 rotate\n"
        "14 scaleTimes 270 750 moveto (Lod Score) 305 fitshow\n"
        "closepath\nshowpage \n%%EndDocument\n";
    const std::string text = readText("h.ps");
    // The procedures before the page are tested by what they draw, below.
    EXPECT_EQ(text.substr(text.find("a4\n")), expected);
    // Beyond matching the text, the document must run.
    EXPECT_TRUE(renderPostScript("h.ps"));
}

// The orientation comment is for viewers only: Ghostscript draws the page
// with it exactly as without it.
TEST_F(PostScriptTest, OrientationCommentLeavesTheDrawingAsItWas) {
    PostScript document;
    PostScriptPage* page = histogramPage({{"M1", 0.5}, {"M2", 1.0}});
    page->title = "Title";
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeHistogramPagesIntoPostScriptFile("h.ps"));
    std::string text = readText("h.ps");
    const std::string comment = "%%Orientation: Seascape\n";
    // "%%Pages: 1\n" is 11 characters long, so the orientation comment must follow it directly.
    ASSERT_EQ(text.find(comment), text.find("%%Pages: 1\n") + 11);
    text.erase(text.find(comment), comment.size());
    test_support::writeText("plain.ps", text);
    std::filesystem::create_directories("with");
    std::filesystem::create_directories("without");
    ASSERT_TRUE(renderPostScript("h.ps", "with"));
    ASSERT_TRUE(renderPostScript("plain.ps", "without"));
    // The two renderings are compared byte for byte as PNG files.
    EXPECT_EQ(readText("with/page1.png"), readText("without/page1.png"));
}

// A text a document shows, with its box in the page's points as Ghostscript
// lays it out (the outline of its glyphs, whatever turn or narrowing).
struct ShownText {
    std::string text;
    double left = 0, bottom = 0, right = 0, top = 0;
};

// The prologue file runs before the document in the same interpreter, so the document's own
// fitshow also reaches the redefined show. Each show prints "BOX left bottom right top text" and
// then shows as before. initmatrix makes pathbbox report default user space, and gsave/grestore
// put the page's turned matrix back. A text with no outline (pathbbox failing) reports 0 0 0 0.
// Any output line that does not start with BOX is skipped.
std::vector<ShownText> shownTexts(const std::string& file) {
    // Every show prints the box of its glyph outlines in default user space.
    test_support::writeText(
        "boxes.ps",
        "/originalShow /show load def\n"
        "/show {\n"
        "  dup gsave currentpoint newpath moveto false charpath flattenpath initmatrix\n"
        "  { pathbbox } stopped { 0 0 0 0 } if grestore\n"
        "  (BOX) print 4 array astore { ( ) print 20 string cvs print } forall\n"
        "  ( ) print dup print (\\n) print originalShow\n"
        "} def\n");
    const auto run = test_support::runCommand(
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage boxes.ps " + file, false);
    EXPECT_EQ(run.status, 0) << run.output;
    std::vector<ShownText> texts;
    for (const std::string& line : test_support::linesOf(run.output)) {
        std::istringstream words(line);
        std::string mark;
        ShownText shown;
        if (words >> mark >> shown.left >> shown.bottom >> shown.right >> shown.top &&
            mark == "BOX") {
            std::getline(words >> std::ws, shown.text);
            texts.push_back(shown);
        }
    }
    return texts;
}

// Every text of the document stands on the A4 sheet (595 by 842 points)
// with room to spare, and no two texts print over each other.
void expectTextsOnThePageApart(const std::string& file) {
    const std::vector<ShownText> texts = shownTexts(file);
    // More than ten texts, so the checks below cannot pass on a document that drew almost nothing.
    EXPECT_GT(texts.size(), 10u) << file;
    constexpr double margin = 5.0;
    for (const ShownText& shown : texts) {
        EXPECT_TRUE(shown.left >= margin && shown.bottom >= margin &&
                    shown.right <= 595.0 - margin && shown.top <= 842.0 - margin)
            << file << ": \"" << shown.text << "\" at " << shown.left << " " << shown.bottom << " "
            << shown.right << " " << shown.top;
    }
    // Boxes that only touch at an edge count as apart, because the comparisons use <=.
    for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = i + 1; j < texts.size(); ++j) {
            const ShownText& a = texts[i];
            const ShownText& b = texts[j];
            const bool apart =
                a.right <= b.left || b.right <= a.left || a.top <= b.bottom || b.top <= a.bottom;
            EXPECT_TRUE(apart) << file << ": \"" << a.text << "\" and \"" << b.text
                               << "\" print over each other";
        }
    }
}

// A study outside the working folder gives headings of long paths, and a
// chart whose top (the largest LOD, 8.03598) lies just above a tick (8) a
// top label that would print over that tick's. Each writer keeps every text
// on the sheet and apart.
TEST_F(PostScriptTest, HeadingsAndLabelsStayOnThePageAndApart) {
    const std::string folder = "/home/someone/studies/a-long-study-name/linkage-scan/chromosome-1/";
    // The empty last name is dropped by chartFileNames; the long heading line below keeps the full
    // paths, so fitshow must narrow it.
    const std::vector<std::string> inputs{folder + "markers.map", folder + "families.ped",
                                          folder + "phenotypes.phen", folder + "dominant.model",
                                          ""};
    std::string longLine;
    for (const std::string& input : inputs) {
        longLine += input + " ";
    }
    const auto headed = [&](PostScriptPage* page) {
        // The parentheses in the title reach the document escaped.
        page->title = "Singlepoint Analysis       (Sat Dec 12 15:00:00 2026)";
        page->subtitle = "Phenotype: DISEASE_LOCUS   Marker: D1S101";
        page->infoLine = longLine;
        page->xAxisLabel = "Markers";
        page->yAxisLabel = "-log10(p-value)    (genotype-based, theoretical)";
        return page;
    };
    EXPECT_EQ(chartFileNames(inputs), "markers.map families.ped phenotypes.phen dominant.model");

    PostScript histogram;
    PostScriptPage* bars = headed(histogramPage({{"D1S101", 2.5}, {"D1S102", 4.0}}));
    // With the default step 0.5, the tick 8 stands at 100 + trunc(400 * 16 * 0.5 / 8.03598) = 498.
    // The next tick would be at 523 > 500, so the top's label goes to 500, only 2 points after
    // 498, and TickLabels drops it.
    bars->yMax = 8.03598;
    histogram.addPostScriptPage(bars);
    ASSERT_TRUE(histogram.writeHistogramPagesIntoPostScriptFile("h.ps"));

    PostScript theta;
    PostScriptPage* curve = headed(thetaPage(51));
    // thetaScale counts the value range from the floor -3: 8.03598 + 3 = 11.03598. The label 8 =
    // -3 + 22 * 0.5 stands at 100 + trunc(4400 / 11.03598) = 498, as checked below.
    curve->yMax = 8.03598;
    theta.addPostScriptPage(curve);
    ASSERT_TRUE(theta.writeCurvePagesIntoPostScriptFile("t.ps"));

    PostScript map;
    auto* window = headed(new PostScriptPage());
    window->xMax = 20.0;
    window->xTickStep = 5.0;
    // mapScale takes its range from yMin: 10.03598. The label 8 = -2 + 10 * 1 again lands at 498,
    // so the top's label is dropped here too.
    window->yMin = -2.0;
    window->yMax = 8.03598;
    window->yTickStep = 1.0;
    window->curveXValues = {0.0, 10.0, 20.0};
    window->curveYValues = {1.0, 8.03598, 2.0};
    map.addPostScriptPage(window);
    ASSERT_TRUE(map.writeCurvePagesIntoPostScriptFileCorrectly("m.ps"));

    for (const char* file : {"h.ps", "t.ps", "m.ps"}) {
        SCOPED_TRACE(file);
        expectTextsOnThePageApart(file);
        EXPECT_TRUE(renderPostScript(file));
    }
    // The tick 8 keeps its label; the top, two points above it, gets none.
    EXPECT_NE(readText("t.ps").find("10 scaleTimes 498 725 moveto -90 rotate (8)show"),
              std::string::npos);
    EXPECT_EQ(readText("t.ps").find("(8.03598)"), std::string::npos);
}

// A document without pages declares none and only defines the procedures
// the pages draw with: set after it, they show a text in Times-Roman of the
// size asked for, narrow a text wider than its room to that room and leave
// a narrower one as it is.
TEST_F(PostScriptTest, DocumentWithoutPagesDefinesOnlyTheProceduresThePagesUse) {
    PostScript document;
    // With no pages, the writer still opens the file and writes the header and procedures; only
    // the page loop is empty.
    ASSERT_TRUE(document.writeHistogramPagesIntoPostScriptFile("empty.ps"));
    const std::string empty = readText("empty.ps");
    EXPECT_NE(empty.find("%%Pages: 0\n"), std::string::npos);
    EXPECT_EQ(empty.find("%%Page:"), std::string::npos);
    EXPECT_EQ(empty.find("showpage"), std::string::npos);
    const auto quiet = test_support::runCommand(
        "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=nullpage empty.ps", false);
    EXPECT_EQ(quiet.status, 0) << quiet.output;
    // Empty output means defining the procedures printed nothing and raised no error.
    EXPECT_EQ(quiet.output, "");

    // Ten H glyphs at 20 points are about 10 * 0.722 * 20 = 144 wide, more than the room of 60, so
    // fitshow scales x alone to fit. A single H (about 14) is shown as it is.
    test_support::writeText("drawn.ps", empty +
                                            "20 scaleTimes 50 100 moveto (HHHHHHHHHH) 60 fitshow\n"
                                            "20 scaleTimes 50 200 moveto (H) 60 fitshow\n"
                                            "20 scaleTimes 50 300 moveto (H) show\n"
                                            "showpage\n");
    const std::vector<ShownText> texts = shownTexts("drawn.ps");
    ASSERT_EQ(texts.size(), 3u);
    const auto width = [](const ShownText& t) { return t.right - t.left; };
    const ShownText& wide = texts[0];
    const ShownText& narrow = texts[1];
    const ShownText& plain = texts[2];
    // Times-Roman's H is 0.662 of the size high and 0.722 wide (with its
    // serifs within 0.02 of the size).
    EXPECT_NEAR(plain.top - plain.bottom, 0.662 * 20, 0.5);
    EXPECT_NEAR(width(plain), 0.722 * 20, 1.0);
    EXPECT_NEAR(width(narrow), width(plain), 1e-6);
    EXPECT_NEAR(narrow.left, 50.0, 1.0);
    EXPECT_LE(width(wide), 60.0);
    // The outline box is narrower than the scaled advance width, so the wide text ends a little
    // under 60 rather than exactly at it.
    EXPECT_GT(width(wide), 55.0);
    // fitshow scales only across the line, so the narrowed text keeps the plain text's height.
    EXPECT_NEAR(wide.top - wide.bottom, plain.top - plain.bottom, 1e-6);
}

TEST_F(PostScriptTest, PageWhoseBoxCountDiffersFromItsBarsIsLeftOutButKeepsItsNumber) {
    PostScript document;
    document.addPostScriptPage(histogramPage({{"A", 1.0}}));
    PostScriptPage* wrong = histogramPage({{"B", 1.0}, {"C", 1.0}});
    // Three slots against two names: writeHistogramPage returns before writing the page header.
    // The empty page that follows has a count of 0 and is skipped the same way. Page numbers come
    // from each page's place in the list, so the last page is still 4, and %%Pages counts all
    // four.
    wrong->numberOfBoxes = 3;
    document.addPostScriptPage(wrong);
    document.addPostScriptPage(new PostScriptPage());  // no boxes at all
    document.addPostScriptPage(histogramPage({{"D", 1.0}}));
    ASSERT_TRUE(document.writeHistogramPagesIntoPostScriptFile("h.ps"));

    const std::string text = readText("h.ps");
    EXPECT_NE(text.find("%%Pages: 4\n"), std::string::npos);
    EXPECT_NE(text.find("%%Page: 1 1\n"), std::string::npos);
    EXPECT_NE(text.find("%%Page: 4 4\n"), std::string::npos);
    EXPECT_EQ(count(text, "%%Page: "), 2);
    EXPECT_EQ(text.find("(B)show"), std::string::npos);
    EXPECT_TRUE(renderPostScript("h.ps"));
}

TEST_F(PostScriptTest, MoreThanHundredBarsAreDrawnWithoutNamesOrValues) {
    std::vector<std::pair<std::string, double>> bars;
    // 101 bars exceed the 100 that get names and values. Slots of 600 / 101 ≈ 5.94 still leave a
    // positive bar width of about 0.94 with the gap 5.
    for (int i = 0; i < 101; ++i) {
        bars.emplace_back("m" + std::to_string(i), i % 7 * 0.5);
    }
    PostScript document;
    PostScriptPage* page = histogramPage(bars);
    page->yMax = 4.0;
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeHistogramPagesIntoPostScriptFile("h.ps"));

    const std::string text = readText("h.ps");
    EXPECT_EQ(count(text, " .7 fillbox"), 101);
    // barLabelFontSize is 8, while the tick labels use 10, so "8 scaleTimes" appears only in bar
    // labels.
    EXPECT_EQ(count(text, "8 scaleTimes"), 0);
    EXPECT_EQ(text.find("(m0)"), std::string::npos);
    EXPECT_TRUE(renderPostScript("h.ps"));
}

TEST_F(PostScriptTest, SlotsNamedWithAtStayEmptyAndLaterBarsKeepTheirPlaces) {
    PostScript document;
    PostScriptPage* page = histogramPage({{"a", 1}, {"b", 1}, {"@2", 0}, {"@3", 0}, {"e", 1}});
    // With a gap of 2, bar y = 700 - 120 * (i + 1): a 580, b 460, "@2" 340 and "@3" 220 (both
    // skipped), e 100.
    page->boxGap = 2;
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeHistogramPagesIntoPostScriptFile("h.ps"));

    // Slots of 120 points: the fifth bar stands at 700 - 120 * 5 = 100.
    const std::string text = readText("h.ps");
    EXPECT_EQ(count(text, " .7 fillbox"), 3);
    EXPECT_EQ(text.find("(@"), std::string::npos);
    EXPECT_NE(text.find(" 100 100 moveto   % rightlower"), std::string::npos);
    EXPECT_NE(text.find(" 100 460 moveto   % rightlower"), std::string::npos);
    EXPECT_EQ(text.find(" 100 340 moveto"), std::string::npos);
}

TEST_F(PostScriptTest, BarOfTheTopValueReachesTheTopOfTheFrameAndMissingValueIsZero) {
    PostScript document;
    PostScriptPage* page = histogramPage({{"top", 3.0}});
    // Added after setHistogramBoxNamesAndValues, so the name has no value in the map and is drawn
    // as 0. Its bar has length 0 and its value label stands at 0 + 105.
    page->histogramBoxNames.push_back("novalue");
    page->numberOfBoxes = 2;
    page->yMax = 3.0;
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeHistogramPagesIntoPostScriptFile("h.ps"));

    const std::string text = readText("h.ps");
    // The value equal to yMax gives 3 / 3 * 400 = 400, so the bar ends on the frame's top at x 500
    // and its label at 505.
    EXPECT_NE(text.find("(top)show 505 "), std::string::npos);
    EXPECT_NE(text.find("\n400 0 rlineto"), std::string::npos);
    EXPECT_NE(text.find("(novalue)show 105 104 moveto (0)show"), std::string::npos);
}

TEST_F(PostScriptTest, MaxTicksZeroDrawsTheBaseLineTickOnly) {
    PostScript document;
    PostScriptPage* page = histogramPage({{"a", 1.0}});
    // The tick loop writes k = 0 at position 100 and then stops because k >= maxTicks. Only tick
    // labels use " 725 moveto", so the count is one.
    page->maxTicks = 0;
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeHistogramPagesIntoPostScriptFile("h.ps"));
    const std::string text = readText("h.ps");
    EXPECT_EQ(count(text, "725 moveto"), 1);
    EXPECT_NE(text.find("100 725 moveto -90 rotate (0)show"), std::string::npos);
}

// Names and headings come from users' files: "(", ")" and "\" in them must
// neither end the string early nor run as code.
TEST_F(PostScriptTest, TextsAreEscapedSoTheyCannotBreakTheDocument) {
    const std::string hostile = "m(1)\\ ) erasepage (";
    PostScript document;
    PostScriptPage* page = histogramPage({{hostile, 1.0}});
    page->title = hostile;
    // One backslash in the text; the document must hold it doubled.
    page->infoLine = "a\\";
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeHistogramPagesIntoPostScriptFile("h.ps"));

    const std::string text = readText("h.ps");
    EXPECT_NE(text.find("(m\\(1\\)\\\\ \\) erasepage \\() 640 fitshow 90 rotate"),
              std::string::npos);
    EXPECT_NE(text.find("(a\\\\) 640 fitshow"), std::string::npos);
    // With every string body blanked by code(), "erasepage" must not remain anywhere as an
    // operator.
    EXPECT_EQ(code(text).find("erasepage"), std::string::npos);
    EXPECT_TRUE(renderPostScript("h.ps"));
}

struct BadScale {
    std::string name;
    double value;
    double yMax;
    double yTickStep;
};

// Gives each case its name in gtest's output instead of a byte dump.
void PrintTo(const BadScale& scale, std::ostream* out) {
    *out << scale.name;
}

class PostScriptBadScaleTest : public test_support::TempDirTest,
                               public ::testing::WithParamInterface<BadScale> {};

// Infinite, NaN and huge numbers must not reach the document outside a
// string (the interpreter fails on "nan", "inf" and on 1e+300) nor be
// converted to int unchecked.
TEST_P(PostScriptBadScaleTest, DocumentStillRenders) {
    const BadScale& scale = GetParam();
    PostScript histogram;
    PostScriptPage* bars = histogramPage({{"a", scale.value}, {"b", 1.0}});
    bars->yMax = scale.yMax;
    bars->yTickStep = scale.yTickStep;
    histogram.addPostScriptPage(bars);
    ASSERT_TRUE(histogram.writeHistogramPagesIntoPostScriptFile("h.ps"));

    PostScript curves;
    PostScriptPage* curve = thetaPage(5);
    curve->curveYValues[2] = scale.value;
    curve->yMax = scale.yMax;
    curve->yTickStep = scale.yTickStep;
    curves.addPostScriptPage(curve);
    ASSERT_TRUE(curves.writeCurvePagesIntoPostScriptFile("c.ps"));

    for (const char* file : {"h.ps", "c.ps"}) {
        // Labels made from these numbers sit inside strings, so code() removes them before the
        // text is searched.
        const std::string text = code(readText(file));
        EXPECT_EQ(text.find("nan"), std::string::npos) << file;
        EXPECT_EQ(text.find("inf"), std::string::npos) << file;
        EXPECT_TRUE(renderPostScript(file));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scales, PostScriptBadScaleTest,
    ::testing::Values(BadScale{"NaNValue", std::nan(""), 3.0, 0.5},
                      BadScale{"InfiniteValue", std::numeric_limits<double>::infinity(), 3.0, 0.5},
                      BadScale{"HugeValue", -1e300, 3.0, 0.5}, BadScale{"ZeroTop", 1.0, 0.0, 0.5},
                      BadScale{"NaNTop", 1.0, std::nan(""), 0.5},
                      BadScale{"ZeroStep", 1.0, 3.0, 0.0}),
    [](const auto& info) { return info.param.name; });

TEST_F(PostScriptTest, UnwritableFileGivesFalse) {
    PostScript document;
    document.addPostScriptPage(histogramPage({{"a", 1.0}}));
    // A missing folder fails when the file is opened. /dev/full opens but refuses the write, so
    // the failure comes from writing the buffer.
    EXPECT_FALSE(document.writeHistogramPagesIntoPostScriptFile("no/such/folder/h.ps"));
    EXPECT_FALSE(document.writeHistogramPagesIntoPostScriptFile("/dev/full"));
    EXPECT_FALSE(document.writeCurvePagesIntoPostScriptFile("/dev/full"));
    EXPECT_FALSE(document.writeCurvePagesIntoPostScriptFileCorrectly("no/such/folder/c.ps"));
}

struct ThetaCurve {
    std::string name;
    int points;
    int segments;
};

void PrintTo(const ThetaCurve& curve, std::ostream* out) {
    *out << curve.name;
}

class ThetaCurveTest : public test_support::TempDirTest,
                       public ::testing::WithParamInterface<ThetaCurve> {};

// Each segment ends on every second point, so an even count leaves the last
// point out.
TEST_P(ThetaCurveTest, SegmentsCoverPointsInPairs) {
    PostScript document;
    document.addPostScriptPage(thetaPage(GetParam().points));
    ASSERT_TRUE(document.writeCurvePagesIntoPostScriptFile("c.ps"));
    const std::string text = readText("c.ps");
    EXPECT_EQ(count(text, "curveto stroke"), GetParam().segments);
    EXPECT_TRUE(renderPostScript("c.ps"));
}

// writeCurve starts a segment at every second index while i + 2 < size. That gives (points - 1) /
// 2 segments, rounded down: 51 → 25, 50 → 24, 3 → 1, 2 → 0.
INSTANTIATE_TEST_SUITE_P(Points, ThetaCurveTest,
                         ::testing::Values(ThetaCurve{"FiftyOne", 51, 25},
                                           ThetaCurve{"Fifty", 50, 24}, ThetaCurve{"Three", 3, 1},
                                           ThetaCurve{"Two", 2, 0}),
                         [](const auto& info) { return info.param.name; });

TEST_F(PostScriptTest, ThetaPageScalesTicksZeroLineAndMaximum) {
    PostScript document;
    PostScriptPage* page = new PostScriptPage();
    page->xMax = 0.5;
    page->yMin = -3.0;
    page->yMax = 3.0;
    // LOD 3 at theta 0.1 is the highest point: x = (3 + 3) * 400 / 6 + 100 =
    // 500, y = 0.1 * -600 / 0.5 + 700 = 580.
    page->curveXValues = {0.0, 0.1, 0.2, 0.3, 0.4};
    page->curveYValues = {1.0, 3.0, 2.0, 3.0, -2.0};
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeCurvePagesIntoPostScriptFile("c.ps"));

    const std::string text = readText("c.ps");
    // y range 6: ticks every 33 points labelled from -3 by 0.5.
    EXPECT_NE(text.find("10 scaleTimes 100 725 moveto -90 rotate (-3)show 90 rotate  \n"
                        "100 705 moveto  100 695 lineto\n"
                        "10 scaleTimes 133 725 moveto -90 rotate (-2.5)show 90 rotate  \n"
                        "133 705 moveto  133 695 lineto\n"
                        "10 scaleTimes 166 725 moveto -90 rotate (-2)show 90 rotate  \n"
                        "166 705 moveto  166 695 lineto\n"
                        "10 scaleTimes 200 725 moveto -90 rotate (-1.5)show"),
              std::string::npos);
    // Values 1, 3 and 2 map to (v + 3) * 400 / 6 + 100 = 366.667, 500 and 433.333, at y 700, 580
    // and 460. The value 3 at theta 0.3 also reaches 500, but writeCurve keeps only a strictly
    // higher point, so the first one stays.
    EXPECT_NE(text.find("366.667 700 500 580 433.333 460 curveto stroke\n433.333 460 moveto\n"),
              std::string::npos);
    // The zero line stands at 100 + 400 * |-3| / 6 = 300.
    EXPECT_NE(text.find("300 700 moveto [3 3] 0 setdash 0.4 setlinewidth 300 100 lineto stroke \n"),
              std::string::npos);
    EXPECT_NE(text.find("100 580 moveto [3 3] 0 setdash 0.4 setlinewidth 500 580 lineto stroke \n"),
              std::string::npos);
    // Eleven position ticks, 0 to 0.5.
    EXPECT_EQ(count(text, "10 scaleTimes 70 "), 11);
    EXPECT_NE(text.find("10 scaleTimes 70 100 moveto (0.5)show"), std::string::npos);
    EXPECT_TRUE(renderPostScript("c.ps"));
}

TEST_F(PostScriptTest, ThetaPageOfTwoPointsKeepsTheMaximumAtTheOrigin) {
    PostScript document;
    document.addPostScriptPage(thetaPage(2));
    ASSERT_TRUE(document.writeCurvePagesIntoPostScriptFile("c.ps"));
    // Two points form no segment, so the highest point stays (0, 0). The maximum line then runs
    // from 100 0 to 0 0.
    EXPECT_NE(readText("c.ps").find("100 0 moveto [3 3] 0 setdash 0.4 setlinewidth 0 0 lineto"),
              std::string::npos);
}

TEST_F(PostScriptTest, ThetaWriterWithUnequalPointListsLeavesTheFileEmpty) {
    PostScript document;
    document.addPostScriptPage(thetaPage(5));
    PostScriptPage* broken = thetaPage(5);
    broken->curveYValues.pop_back();
    document.addPostScriptPage(broken);
    // The second page's lists differ. closeFile runs without the buffer being written, so even the
    // first page's text is lost.
    EXPECT_FALSE(document.writeCurvePagesIntoPostScriptFile("c.ps"));
    EXPECT_TRUE(std::filesystem::exists("c.ps"));
    EXPECT_EQ(readText("c.ps"), "");
}

TEST_F(PostScriptTest, ThetaWriterPlacesAMarkerWithoutPositionAtZero) {
    PostScript document;
    PostScriptPage* page = thetaPage(3);
    page->markerNames = {"D1S1"};
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeCurvePagesIntoPostScriptFile("c.ps"));
    // A marker with no position is placed at 0, which is y 700. Its name is set 3 points lower, at
    // 697.
    EXPECT_NE(readText("c.ps").find("8 scaleTimes 70 697 moveto (D1S1)show \n"
                                    "95 700 moveto 105 700 lineto \n"),
              std::string::npos);
}

PostScriptPage* mapPage() {
    auto* page = new PostScriptPage();
    page->xMax = 20.0;
    page->yMin = -2.0;
    page->yMax = 4.0;
    page->xTickStep = 1.0;
    page->yTickStep = 0.5;
    // Positions every 2.5 over 0 to 20 give y = 700 - 30 p, so markers at 0, 10 and 20 stand at
    // 700, 400 and 100. Values are scaled over a range of 6 from -2.
    page->curveXValues = {0.0, 2.5, 5.0, 7.5, 10.0, 12.5, 15.0, 17.5, 20.0};
    page->curveYValues = {-1.0, 0.5, 1.2, 2.5, 3.333, 2.0, 0.0, -1.5, -2.0};
    page->setMarkerNamesAndPositions({"M1", "M2", "M3"}, {{"M1", 0.0}, {"M2", 10.0}, {"M3", 20.0}});
    return page;
}

TEST_F(PostScriptTest, MapPageExtendsTheCurveToItsLastPointAndRoundsTickLabels) {
    PostScript document;
    PostScriptPage* page = mapPage();
    page->yTickStep = 1.0 / 3.0;
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeCurvePagesIntoPostScriptFileCorrectly("m.ps"));

    const std::string text = readText("m.ps");
    // Nine points and two copies: five segments, the last ending on the
    // first copy just right of the last point.
    EXPECT_EQ(count(text, "curveto stroke"), 5);
    EXPECT_NE(text.find("(0.33)show"), std::string::npos);
    // The markers are named inside the frame, clear of the position ticks'
    // labels at x 70: M1 at the top, below its mark.
    EXPECT_EQ(count(text, " moveto 108 "), 3);
    // At y 700, a baseline of 700 + 10 would leave the frame, so the name goes below its mark at
    // 700 - 9 = 691, with x 100 + 3.
    EXPECT_NE(text.find("100 700 moveto 108 700 lineto stroke\n8 scaleTimes 103 691 moveto "
                        "(M1)show \n"),
              std::string::npos)
        << text;
    // Twenty position ticks from 0 by 1 while below 20; zero line at 100 +
    // 400 * 2 / 6.
    EXPECT_EQ(count(text, "10 scaleTimes 70 "), 20);
    // Ticks run from 0 by 1 while t < 20, so 0 to 19. The zero line is at 100 + trunc(400 * 2 / 6)
    // = 233.
    EXPECT_NE(text.find("233 700 moveto [3 3]"), std::string::npos);
    EXPECT_TRUE(renderPostScript("m.ps"));
}

TEST_F(PostScriptTest, MapPageOfOnePointDrawsOneSegment) {
    PostScript document;
    PostScriptPage* page = mapPage();
    // One point plus two copies of it makes three, exactly one segment.
    page->curveXValues = {5.0};
    page->curveYValues = {1.0};
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeCurvePagesIntoPostScriptFileCorrectly("m.ps"));
    EXPECT_EQ(count(readText("m.ps"), "curveto stroke"), 1);
    EXPECT_TRUE(renderPostScript("m.ps"));
}

// Impossible points (LOD -inf) leave a gap in the curve and no number of
// their own; markers less than a line apart are named side by side.
TEST_F(PostScriptTest, MapPageLeavesImpossiblePointsOutAndNamesCloseMarkersApart) {
    PostScript document;
    PostScriptPage* page = mapPage();
    page->curveYValues[3] = -INFINITY;
    page->curveYValues[4] = -INFINITY;
    // M2 at 10 is y 400 and M3 at 10.1 is y 397. They are 3 points apart, less than 8 + 2, so M3's
    // name follows M2's. M3's x is 100 + 3 + 0.6 * 8 * 2 + 4 = 116.6, and its name starts 3
    // further on, at 119.6.
    page->setMarkerNamesAndPositions({"M1", "M2", "M3"}, {{"M1", 0.0}, {"M2", 10.0}, {"M3", 10.1}});
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeCurvePagesIntoPostScriptFileCorrectly("m.ps"));
    const std::string text = readText("m.ps");
    // Points 0 to 2 and 5 to 8, each with two copies of its last: 2 + 2 segments.
    EXPECT_EQ(count(text, "curveto stroke"), 4);
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    // M2 at 400, M3 three points lower: M3 stands right of M2's name.
    EXPECT_NE(text.find("8 scaleTimes 103 402 moveto (M2)show"), std::string::npos) << text;
    EXPECT_NE(text.find("8 scaleTimes 119.6 399 moveto (M3)show"), std::string::npos) << text;
    EXPECT_TRUE(renderPostScript("m.ps"));
}

TEST_F(PostScriptTest, MapPageWithUnmatchedMarkerNamesDrawsNoMarksAndNoZeroLineAboveZero) {
    PostScript document;
    PostScriptPage* page = mapPage();
    // Three names against two positions fail the size check, so no marker is named at all, not
    // even M1. With yMin 1 the page has no zero to mark, so writeZeroLine is not called.
    page->markerPositions.erase("M2");
    page->yMin = 1.0;
    document.addPostScriptPage(page);
    ASSERT_TRUE(document.writeCurvePagesIntoPostScriptFileCorrectly("m.ps"));
    const std::string text = readText("m.ps");
    EXPECT_EQ(text.find("(M1)show"), std::string::npos);
    EXPECT_EQ(text.find(" 700 moveto [3 3]"), std::string::npos);
}

TEST_F(PostScriptTest, MapWriterLeavesAPageOfUnequalListsWithoutBodyAndGoesOn) {
    PostScript document;
    PostScriptPage* broken = mapPage();
    broken->curveXValues.pop_back();
    document.addPostScriptPage(broken);
    PostScriptPage* stuck = mapPage();
    // With a step of 0, t + 0 > t is false from the start, so no position tick is written and the
    // page still ends.
    stuck->xTickStep = 0.0;  // would never reach the end of the axis
    document.addPostScriptPage(stuck);
    ASSERT_TRUE(document.writeCurvePagesIntoPostScriptFileCorrectly("m.ps"));
    const std::string text = readText("m.ps");
    // The broken page stops right after its header, so the next page's header follows it directly.
    // Only the second page reaches showpage, and the writer still returns true.
    EXPECT_NE(text.find("%%Page: 1 1\na4\n%%Page: 2 2\n"), std::string::npos);
    EXPECT_EQ(count(text, "showpage"), 1);
}

}  // namespace
