/*
 * Follows statistics from a recorded event to their two destinations: events are buffered by
 * level, taken as a batch, appended as text to one file per level and posted to a server as a
 * single document. The way back is covered as well, by reading records from text and by
 * downloading a level's file. Where the network matters, a test server in the same process keeps
 * the requests it receives and answers as it is told, so requests can be compared byte for byte.
 * Reports are captured and compared as text, which makes their wording part of what is tested.
 */
#include "runtime/stats.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_parser.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "foundation/test_support.hpp"
#include "level/level_hooks.hpp"
#include "runtime/stats_test_server.hpp"

namespace {

// Each case keeps its statistics in a per-user folder of its own and leaves the settings, the
// time limit and the buffer as it found them.
class StatsTest : public testing::Test {
protected:
    // The old settings are read before the folder is switched. Taking the buffer throws away
    // events left by earlier code, so a case finds only its own.
    void SetUp() override {
        saved_folder_ = preferences::user_data_path();
        saved_server_ = preferences::stats_server();
        saved_limit_ = stats::time_limit();
        preferences::set_preferences_path(folder_.path());
        stats::take_buffered();
    }
    // Runs before folder_ is destroyed, so the preferences no longer point into the folder when it
    // goes.
    void TearDown() override {
        stats::take_buffered();
        stats::set_time_limit(saved_limit_);
        preferences::set_stats_server(saved_server_);
        preferences::set_preferences_path(saved_folder_);
    }

    // Puts the path together by hand. stats::local_file_path also makes folders and refuses ids,
    // so its result needs something independent to be compared with.
    std::string local(const std::string& level_id) const { return folder_ / ("stats/" + level_id); }

    // The test framework builds a new fixture object for each test, which gives every case a new
    // folder.
    test_folder folder_;

private:
    std::string saved_folder_, saved_server_;
    int saved_limit_ = 0;
};

// The records a text of record nodes gives, read as the editor reads a local file.
std::vector<stats::record_ptr> read_records(const std::string& text) {
    // The result has one entry per node, in order. A node of an unknown kind leaves a null entry,
    // so callers must check before they use one.
    std::vector<stats::record_ptr> out;
    // A local file is a row of nodes without a root; the [stats] pair makes them children of one
    // node that can be walked.
    const ksn::const_node_ptr root = ksn::parse_ksn("[stats]\n" + text + "[/stats]\n");
    for (auto it = root->begin_children(); it != root->end_children(); ++it)
        out.push_back(stats::record::read(*it));
    return out;
}

// What a record holds, in one comparable text.
std::string describe(const stats::record_ptr& r) {
    // Null is a legal input, since an unknown node reads as null.
    if (!r) return "null";
    std::string text = std::string(r->id()) + " " + r->location().to_string();
    // The casts add what only one kind holds. A load record has no place of its own and shows as
    // 0,0, for example "load 0,0 ms 42".
    if (auto move = std::dynamic_pointer_cast<const stats::player_move_record>(r))
        text += " to " + move->destination().to_string();
    if (auto load = std::dynamic_pointer_cast<const stats::load_level_record>(r))
        text += " ms " + std::to_string(load->milliseconds());
    return text;
}

TEST_F(StatsTest, EachKindReadsBackAsItWasWritten) {
    // Negative coordinates, a zero, a negative time and the largest 32-bit value: a sign or a
    // digit lost on the way through text would show here.
    const stats::const_record_ptr records[] = {
        std::make_shared<stats::die_record>(point(3, -4)),
        std::make_shared<stats::quit_record>(point(-7, 12000)),
        std::make_shared<stats::player_move_record>(point(1, 2), point(300, -40)),
        std::make_shared<stats::load_level_record>(0),
        std::make_shared<stats::load_level_record>(-17),
        std::make_shared<stats::load_level_record>(2147483647),
    };
    for (const stats::const_record_ptr& r : records) {
        const ksn::node_ptr node = r->write();
        EXPECT_EQ(node->name(), r->id());
        // Goes through the written text rather than handing the node straight back, so escaping,
        // layout and parsing are tested together.
        const std::vector<stats::record_ptr> back = read_records(ksn::output(node));
        ASSERT_EQ(back.size(), 1u);
        // The cast is there because describe takes a pointer to a record that may change; nothing
        // is changed through it.
        EXPECT_EQ(describe(back[0]), describe(std::const_pointer_cast<stats::record>(r)));
    }
}

TEST_F(StatsTest, ReadingTakesWhatItKnowsAndReportsTheRest) {
    diagnostics::capture printed;
    // A position that is not two numbers becomes 0,0 as a whole: "1,2,3" is not cut to 1,2. A time
    // is taken from its leading number, so "42ms" gives 42, and a missing one gives 0. Damaged
    // values pass without a report; the unknown kind alone is reported and gives null.
    const std::vector<stats::record_ptr> got = read_records(
        "[die]\npos=\"5,6\"\n[/die]\n"
        "[move]\nsrc=\"1,2,3\"\ndst=\"9,8\"\n[/move]\n"
        "[teleport]\npos=\"1,1\"\n[/teleport]\n"
        "[quit]\npos=\"x\"\n[/quit]\n"
        "[load]\n[/load]\n"
        "[load]\nms=\"42ms\"\n[/load]\n");
    std::vector<std::string> described;
    for (const stats::record_ptr& r : got)
        described.push_back(describe(r));
    EXPECT_EQ(described, (std::vector<std::string>{"die 5,6", "move 0,0 to 9,8", "null",
                                                   "quit 0,0", "load 0,0 ms 0",
                                                   "load 0,0 ms 42"}));
    EXPECT_EQ(printed.take(), "UNRECOGNIZED STATS NODE: 'teleport'\n");
}

TEST_F(StatsTest, RecordsAreBufferedPerLevelInArrivalOrder) {
    // The levels alternate, so a buffer that kept one common list, or sorted by kind, would fail
    // the order checked below.
    stats::record_event("b.cfg", std::make_shared<stats::die_record>(point(1, 1)));
    stats::record_event("a.cfg", std::make_shared<stats::quit_record>(point(2, 2)));
    // How the level records its load time.
    get_level_hooks().record_load_time("b.cfg", 35);
    stats::record_event("b.cfg", std::make_shared<stats::die_record>(point(3, 3)));

    const stats::batch taken = stats::take_buffered();
    // Checked first because at() throws for a level that is not in the batch.
    ASSERT_EQ(taken.size(), 2u);
    std::vector<std::string> b;
    for (const stats::const_record_ptr& r : taken.at("b.cfg"))
        b.push_back(describe(std::const_pointer_cast<stats::record>(r)));
    EXPECT_EQ(b, (std::vector<std::string>{"die 1,1", "load 0,0 ms 35", "die 3,3"}));
    EXPECT_EQ(taken.at("a.cfg").size(), 1u);
    // Taking also empties the buffer, so no event is handed out in two batches.
    EXPECT_TRUE(stats::take_buffered().empty());
}

// The document of one batch, as the server receives it: the summary of each level in id order,
// then its records in the order they came.
const char meadow_and_cave_document[] =
    "[stats]\n"
    "version=\"1.1.1\"\n"
    "\t[level]\n"
    "\tid=\"cave.cfg\"\n"
    "\ttype=\"summary\"\n"
    "\t\t[summary]\n"
    "\t\tload=\"1\"\n"
    "\t\tuser_id=\"4242\"\n"
    "\t\t[/summary]\n"
    "\n"
    "\t[/level]\n"
    "\n"
    "\t[level]\n"
    "\tid=\"cave.cfg\"\n"
    "\t\t[load]\n"
    "\t\tms=\"-3\"\n"
    "\t\t[/load]\n"
    "\n"
    "\t[/level]\n"
    "\n"
    "\t[level]\n"
    "\tid=\"meadow.cfg\"\n"
    "\ttype=\"summary\"\n"
    "\t\t[summary]\n"
    "\t\tdie=\"2\"\n"
    "\t\tmove=\"1\"\n"
    "\t\tuser_id=\"4242\"\n"
    "\t\t[/summary]\n"
    "\n"
    "\t[/level]\n"
    "\n"
    "\t[level]\n"
    "\tid=\"meadow.cfg\"\n"
    "\t\t[die]\n"
    "\t\tpos=\"10,20\"\n"
    "\t\t[/die]\n"
    "\n"
    "\t\t[move]\n"
    "\t\tdst=\"50,60\"\n"
    "\t\tsrc=\"30,40\"\n"
    "\t\t[/move]\n"
    "\n"
    "\t\t[die]\n"
    "\t\tpos=\"70,80\"\n"
    "\t\t[/die]\n"
    "\n"
    "\t[/level]\n"
    "\n"
    "[/stats]\n"
    "\n";

// The batch behind the document above. Meadow is filled in first but cave comes first in the text,
// as levels go by id and not by insertion. The summary counts records and does not add up values:
// the single load of -3 gives load="1", and the two deaths around a move give die="2" and
// move="1".
stats::batch meadow_and_cave() {
    stats::batch b;
    b["meadow.cfg"] = {std::make_shared<stats::die_record>(point(10, 20)),
                       std::make_shared<stats::player_move_record>(point(30, 40), point(50, 60)),
                       std::make_shared<stats::die_record>(point(70, 80))};
    b["cave.cfg"] = {std::make_shared<stats::load_level_record>(-3)};
    return b;
}

// Builds the whole expected request, with bare newlines between the headers and an empty line
// before the body. The length is taken from the body passed in, so it stays right when the user id
// has another number of digits; an empty body gives 0.
std::string upload_request(const std::string& server, const std::string& command,
                           const std::string& body) {
    return "POST /cgi-bin/" + command + " HTTP/1.1\nHost: " + server +
           "\nUser-Agent: Velmorin 0.1\nContent-Type: text/plain\nContent-length: " +
           std::to_string(body.size()) + "\n\n" + body;
}

TEST_F(StatsTest, ABatchIsAppendedToTheLocalFilesAndUploadedAsOneDocument) {
    stats_test_server server;
    preferences::set_stats_server(server.address());
    // The user id is drawn once; the document carries whatever it is.
    std::string document = meadow_and_cave_document;
    const std::string id = std::to_string(preferences::get_unique_user_id());
    // Both level summaries carry the number, so one replacement is not enough.
    for (std::string::size_type at; (at = document.find("4242")) != std::string::npos;)
        document.replace(at, 4, id);

    // One call does both jobs: it posts the batch and appends to the local files.
    stats::send(meadow_and_cave());
    ASSERT_TRUE(server.wait_for_requests(1, 5000));
    EXPECT_EQ(server.requests()[0], upload_request(server.address(), "upload-velmorin", document));

    // The local form has no [stats] root, no level node, no summary and no indentation, so text
    // can be added at the end and the file still reads as a row of records. Attributes come in
    // name order, dst before src, whatever the order of the constructor's arguments.
    const std::string meadow_text = "[die]\npos=\"10,20\"\n[/die]\n\n[move]\ndst=\"50,60\"\n"
                                    "src=\"30,40\"\n[/move]\n\n[die]\npos=\"70,80\"\n[/die]\n\n";
    EXPECT_EQ(sys::read_file(local("meadow.cfg")), meadow_text);
    EXPECT_EQ(sys::read_file(local("cave.cfg")), "[load]\nms=\"-3\"\n[/load]\n\n");

    // The next batch goes after what the file holds.
    stats::batch more;
    // A different kind from those in the file, so text that was overwritten and text that was
    // repeated would both be noticed.
    more["meadow.cfg"] = {std::make_shared<stats::quit_record>(point(1, 2))};
    stats::send(more);
    EXPECT_EQ(sys::read_file(local("meadow.cfg")), meadow_text + "[quit]\npos=\"1,2\"\n[/quit]\n\n");
    EXPECT_EQ(stats::read_local_file("meadow.cfg"), sys::read_file(local("meadow.cfg")));
    // Two batches make two documents; the count includes the first one.
    ASSERT_TRUE(server.wait_for_requests(2, 5000));
}

TEST_F(StatsTest, WithNoServerSetOnlyTheLocalFilesAreWritten) {
    // A server is running but its address is not set, so a request sent to it regardless would be
    // seen.
    stats_test_server server;
    preferences::set_stats_server("");
    diagnostics::capture printed;
    stats::send(meadow_and_cave());
    // To send, a missing server is a normal setting and gives no report, while upload and download
    // called directly do report it.
    EXPECT_EQ(printed.take(), "");
    EXPECT_TRUE(std::filesystem::exists(local("meadow.cfg")));
    // This wait is meant to run out, so it costs its full 200 ms; it is kept short for that
    // reason.
    EXPECT_FALSE(server.wait_for_requests(1, 200));
}

TEST_F(StatsTest, LocalFilesStayInsideTheStatisticsFolder) {
    // One folder in front of the name is accepted, and asking for the path already makes that
    // folder.
    EXPECT_EQ(stats::local_file_path("pkg/forest.cfg"), local("pkg/forest.cfg"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_ / "stats/pkg"));

    // Together with the accepted id these fit one rule: a name with at most one folder before it,
    // and no part that is empty, "." or "..". "pkg/" has an empty last part, "/etc/passwd" an
    // empty first one, and "a/b/c" has a folder too many.
    const char* refused[] = {"/etc/passwd", "../escape.cfg", "pkg/../../x", "a//b", "pkg/",
                             "./x",         "a/b/c",         "",            ".."};
    for (const char* id : refused) {
        diagnostics::capture printed;
        EXPECT_EQ(stats::local_file_path(id), "") << id;
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // of the beginning; the rest of the report differs with the id.
        EXPECT_EQ(printed.take().rfind("STATS ERROR: NO STATISTICS FILE FOR LEVEL '", 0), 0u)
            << id;
        // The refusal has to hold for writing too, not just for the path.
        EXPECT_FALSE(stats::append_to_local_file(id, "[die]\n[/die]\n")) << id;
    }
    // Seen from the stats folder, "../escape.cfg" and "pkg/../../x" both end up one level above
    // it, in the user folder, so that is where stray files would be.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/escape.cfg"));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() + "/x"));
}

// A per-user folder that is a file: the statistics folder cannot be made, and nothing is written
// anywhere else instead.
TEST_F(StatsTest, AFolderThatCannotBeMadeSkipsTheFile) {
    // A plain file stands where the folder should be. Making a folder below a file fails whatever
    // rights the process has, so the test also works for an administrator.
    folder_.put("user", "not a folder");
    preferences::set_preferences_path(folder_ / "user");
    diagnostics::capture printed;
    EXPECT_EQ(stats::get_stats_dir(), "");
    stats::send(meadow_and_cave());
    const std::string report = printed.take();
    // Looked for within the report and not compared with all of it, since cave.cfg in the same
    // batch fails as well.
    EXPECT_NE(report.find("STATS ERROR: NO STATISTICS FILE FOR LEVEL 'meadow.cfg': its folder "
                          "cannot be made\n"),
              std::string::npos)
        << report;
    // An empty folder name joined with "/meadow.cfg" would point to the root of the disk.
    EXPECT_FALSE(std::filesystem::exists("/meadow.cfg"));
}

TEST_F(StatsTest, ExitSendsWhatIsBufferedBeforeTheManagerEnds) {
    stats_test_server server;
    preferences::set_stats_server(server.address());
    {
        // The inner scope is the test: leaving it destroys the manager, and the event recorded
        // just before must be gone from the buffer, written and sent by then.
        stats::manager sender;
        // The sender waits ten minutes unless it is woken.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Recorded after the pause, when the sender is expected to be asleep already, so the end
        // of the manager has to wake it.
        stats::record_event("meadow.cfg", std::make_shared<stats::die_record>(point(4, 5)));
    }
    // No wait comes before these checks. They hold only if the manager's destructor returns after
    // both the file and the upload are done.
    EXPECT_EQ(sys::read_file(local("meadow.cfg")), "[die]\npos=\"4,5\"\n[/die]\n\n");
    ASSERT_EQ(server.requests().size(), 1u);
    // A part is enough here; the whole document also carries the user id and is compared in the
    // batch test above.
    EXPECT_NE(server.requests()[0].find("\t\t[die]\n\t\tpos=\"4,5\"\n"), std::string::npos);
}

TEST_F(StatsTest, AFlushWakesTheSender) {
    stats_test_server server;
    preferences::set_stats_server(server.address());
    stats::manager sender;
    // Recorded once, ahead of the loop, so the repeated flushes have a single event to deliver.
    stats::record_event("cave.cfg", std::make_shared<stats::quit_record>(point(1, 1)));
    // A flush reaches only a sender that is waiting already.
    bool arrived = false;
    // A flush that comes too early is lost, so it is repeated until the request is in: 250 rounds
    // of 20 ms allow about five seconds.
    for (int i = 0; i < 250 && !arrived; ++i) {
        stats::flush();
        arrived = server.wait_for_requests(1, 20);
    }
    EXPECT_TRUE(arrived);
    // Checked without a wait as soon as the request has arrived, which relies on the local files
    // being written before the upload.
    EXPECT_TRUE(std::filesystem::exists(local("cave.cfg")));
}

// The exit code tells what went wrong: 1 if a statistics folder was made, 2 if a request reached
// the server, 0 if neither happened. The manager's scope ends before the checks, so what it does
// on exit is covered along with the flush.
TEST_F(StatsTest, WithoutSendingStatisticsNothingIsWrittenOrSent) {
    // In this style the test program is started anew for the statement instead of being forked as
    // it stands, which matters when threads are in use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The option holds for the rest of the process, which is the new one made for the statement.
    EXPECT_EXIT(
        {
            stats_test_server server;
            ASSERT_TRUE(preferences::parse_arg("--no-send-stats"));
            preferences::set_stats_server(server.address());
            {
                stats::manager sender;
                stats::record_event("meadow.cfg",
                                    std::make_shared<stats::die_record>(point(1, 1)));
                stats::flush();
            }
            if (std::filesystem::exists(folder_ / "stats")) std::exit(1);
            std::exit(server.wait_for_requests(1, 200) ? 2 : 0);
        },
        testing::ExitedWithCode(0), "");
}

// The status line of the reply decides; every failure is reported.
TEST_F(StatsTest, AnUploadSucceedsOnlyWithA2xxReply) {
    stats::set_time_limit(300);
    // Success needs a complete first line with a three-digit status starting with 2. "2000" is
    // refused although it starts the same way, and a good 200 without a newline counts as no reply
    // at all. HTTP/1.0 and a bare newline are both accepted.
    const struct {
        const char* reply;
        bool ok;
        const char* report;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n\r\n", true, ""},
        {"HTTP/1.1 204 No Content\n\n", true, ""},
        {"HTTP/1.0 200 OK\n", true, ""},
        {"HTTP/1.1 500 Internal Server Error\r\n\r\n", false,
         "STATS ERROR: STATS UPLOAD REFUSED: 'HTTP/1.1 500 Internal Server Error'\n"},
        {"HTTP/1.1 2000 Odd\r\n", false, "STATS ERROR: STATS UPLOAD REFUSED: 'HTTP/1.1 2000 Odd'\n"},
        {"nonsense\n", false, "STATS ERROR: STATS UPLOAD REFUSED: 'nonsense'\n"},
        {"", false, "STATS ERROR: NO REPLY TO STATS UPLOAD\n"},
        {"HTTP/1.1 200 OK", false, "STATS ERROR: NO REPLY TO STATS UPLOAD\n"},
    };
    for (const auto& c : cases) {
        // A new server for each case, so the request at index 0 belongs to this case.
        stats_test_server server;
        server.set_upload_reply(c.reply);
        preferences::set_stats_server(server.address());
        diagnostics::capture printed;
        // The second argument becomes the last part of the request's path.
        EXPECT_EQ(stats::upload("", "upload-screenshot"), c.ok) << c.reply;
        EXPECT_EQ(printed.take(), c.report) << c.reply;
        ASSERT_EQ(server.requests().size(), 1u);
        // An empty body: the length 0, the blank line and nothing else.
        EXPECT_EQ(server.requests()[0], upload_request(server.address(), "upload-screenshot", ""));
    }
}

TEST_F(StatsTest, AnUploadThatCannotGoThroughEndsWithinItsTimeLimit) {
    stats::set_time_limit(300);
    // Measured with the steady clock, which does not jump when the system time is set.
    const auto elapsed_ms = [](const std::chrono::steady_clock::time_point since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - since)
            .count();
    };
    {
        stats_test_server silent(stats_test_server::behaviour::never_answer);
        preferences::set_stats_server(silent.address());
        diagnostics::capture printed;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(stats::upload("body", "upload-velmorin"));
        // Ten times the limit of 300 ms, so a busy machine does not fail the test while a missing
        // limit still does.
        EXPECT_LT(elapsed_ms(start), 3000);
        // Two layers report: the wait names the server and the limit, then the upload says that it
        // got no reply.
        EXPECT_EQ(printed.take(), "STATS ERROR: TIMED OUT WAITING FOR THE STATISTICS SERVER " +
                                      silent.address() +
                                      " AFTER 300 MS\nSTATS ERROR: NO REPLY TO STATS UPLOAD\n");
    }
    {
        stats_test_server closing(stats_test_server::behaviour::close_at_once);
        preferences::set_stats_server(closing.address());
        diagnostics::capture printed;
        EXPECT_FALSE(stats::upload("body", "upload-velmorin"));
        const std::string report = printed.take();
        // Only the start is fixed, because a closed connection can be noticed while writing or
        // while reading, and the report differs accordingly.
        EXPECT_EQ(report.rfind("STATS ERROR: ", 0), 0u) << report;
    }
    // Nothing listens on a port the closed server had.
    int port = 0;
    { port = stats_test_server().port(); }
    // The temporary server lived for one statement, so its port was usable a moment ago and is
    // closed now.
    preferences::set_stats_server("127.0.0.1:" + std::to_string(port));
    diagnostics::capture printed;
    EXPECT_FALSE(stats::upload("body", "upload-velmorin"));
    // A connection that is refused is reported with this text too.
    EXPECT_EQ(printed.take(), "STATS ERROR: Can't resolve stats upload\n");
}

TEST_F(StatsTest, NoServerSetUploadsAndDownloadsNothing) {
    preferences::set_stats_server("");
    // One capture covers both calls, hence the line twice.
    diagnostics::capture printed;
    EXPECT_FALSE(stats::upload("body", "upload-velmorin"));
    EXPECT_FALSE(stats::download("meadow.cfg"));
    EXPECT_EQ(printed.take(), "STATS ERROR: NO STATISTICS SERVER IS SET\n"
                              "STATS ERROR: NO STATISTICS SERVER IS SET\n");
}

// The level id is the last part of the path. The tests use this both to set the server's reply and
// to build the expected request.
const char download_path[] = "/files/tobu/velmorin-stats/meadow.cfg";

TEST_F(StatsTest, DownloadRepliesAsTheyAreTaken) {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    // The header name is matched exactly, lower case is not found, but it may stand anywhere: the
    // third reply has it behind "xx" after an empty line. Spaces before the number are skipped.
    // Lengths of zero, below zero, too big for an integer or beyond the response are bad; 44 is
    // more than the 42 bytes of that whole reply. Unlike an upload, a download refuses HTTP/1.0.
    const struct {
        std::string reply;
        const char* stored;  // null: the download fails with the report
        // Null when nothing is printed after the exchange itself.
        const char* report;
    } cases[] = {
        {ok + "Content-Length: 5\r\n\r\nabcde", "abcde", nullptr},
        {ok + "Content-Length:   5\n\nabcde", "abcde", nullptr},
        {ok + "\r\nxxContent-Length: 3\nabc", "abc", nullptr},
        {ok + "Content-Length: 0\r\n\r\n", nullptr, "STATS ERROR: BAD LENGTH IN HTTP RESPONSE\n"},
        {ok + "Content-Length: -2\r\n\r\nab", nullptr, "STATS ERROR: BAD LENGTH IN HTTP RESPONSE\n"},
        {ok + "Content-Length: 44\r\n\r\nabc", nullptr,
         "STATS ERROR: BAD LENGTH IN HTTP RESPONSE\n"},
        {ok + "Content-Length: 99999999999999999999\r\n\r\nabc", nullptr,
         "STATS ERROR: BAD LENGTH IN HTTP RESPONSE\n"},
        {ok + "content-length: 5\r\n\r\nabcde", nullptr,
         "STATS ERROR: LENGTH NOT FOUND IN HTTP RESPONSE\n"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nabcde", nullptr,
         "STATS ERROR: BAD HTTP RESPONSE\n"},
        {"HTTP/1.1 200", nullptr, "STATS ERROR: BAD HTTP RESPONSE\n"},
        {"HTTP/1.1 404 Not Found\r\n\r\n", nullptr, "STATS ERROR: BAD HTTP RESPONSE\n"},
    };
    for (const auto& c : cases) {
        // Old content is put in place first: a download that succeeds must replace it, one that
        // fails must leave it alone.
        folder_.put("stats/meadow.cfg", "kept");
        stats_test_server server;
        server.set_reply(download_path, c.reply);
        preferences::set_stats_server(server.address());
        diagnostics::capture printed;
        EXPECT_EQ(stats::download("meadow.cfg"), c.stored != nullptr) << c.reply;
        const std::string report = printed.take();
        // "Connection: close" asks the server to close when it is done, so the end of the reply
        // can be told without trusting its length.
        const std::string request = "GET " + std::string(download_path) + " HTTP/1.1\nHost: " +
                                    server.address() + "\nConnection: close\n\n";
        // The request and the raw reply are printed whether the download succeeds or not; a
        // failure adds its own line after them.
        const std::string shown =
            "REQUEST: {{{" + request + "}}}\n\nRESPONSE: {{{" + c.reply + "}}}\n";
        EXPECT_EQ(report, shown + (c.report ? c.report : "")) << c.reply;
        EXPECT_EQ(sys::read_file(local("meadow.cfg")), c.stored ? c.stored : "kept") << c.reply;
        ASSERT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(server.requests()[0], request);
    }
}

TEST_F(StatsTest, DownloadIdsAreEncodedAndChecked) {
    stats_test_server server;
    // Space, percent and newline become %20, %25 and %0A, while the slash stays as the folder
    // separator. A newline sent as it is would end the request line early.
    server.set_reply("/files/tobu/velmorin-stats/pkg/my%20level%25%0A.cfg",
                     "HTTP/1.1 200 OK\nContent-Length: 2\n\nok");
    preferences::set_stats_server(server.address());
    diagnostics::capture printed;
    EXPECT_TRUE(stats::download("pkg/my level%\n.cfg"));
    // The encoding is for the request alone; the local file keeps the id's own characters.
    EXPECT_EQ(sys::read_file(local("pkg/my level%\n.cfg")), "ok");

    for (const char* id : {"../../etc/passwd", "/tmp/x", "pkg/a/b"})
        EXPECT_FALSE(stats::download(id)) << id;
    // Still the one request from above: the three bad ids were refused before anything was sent.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(StatsTest, DownloadsEndWithinTheirLimits) {
    // Applies to the silent server; the flood below gets a longer limit.
    stats::set_time_limit(300);
    {
        stats_test_server silent(stats_test_server::behaviour::never_answer);
        preferences::set_stats_server(silent.address());
        diagnostics::capture printed;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(stats::download("meadow.cfg"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        // As with uploads the wait reports first, then the download. The exchange is not printed,
        // since no reply was read to its end.
        EXPECT_EQ(printed.take(), "STATS ERROR: TIMED OUT WAITING FOR THE STATISTICS SERVER " +
                                      silent.address() +
                                      " AFTER 300 MS\nSTATS ERROR: ERROR READING HTTP\n");
    }
    // Long enough for more than 64 MB to arrive, so the size limit ends this download and not the
    // time limit.
    stats::set_time_limit(20000);
    stats_test_server flood;
    // 64u << 20 is 67108864 bytes, and one more puts the body alone over the limit. The status and
    // the length of 1 would be accepted, which leaves the size as the only ground for refusal.
    flood.set_reply(download_path, "HTTP/1.1 200 OK\nContent-Length: 1\n\n" +
                                       std::string((64u << 20) + 1, 'x'));
    preferences::set_stats_server(flood.address());
    diagnostics::capture printed;
    EXPECT_FALSE(stats::download("meadow.cfg"));
    EXPECT_EQ(printed.take(), "STATS ERROR: HTTP RESPONSE OVER 64 MB\n");
    // The limit is met before anything is stored, so not even an empty file appears.
    EXPECT_FALSE(std::filesystem::exists(local("meadow.cfg")));
}

}  // namespace
