/*
 * Gathers what happens to the player, per level, and gets it to a local file and a server without
 * holding up play. record_event() puts records in a shared buffer; a background thread started by
 * the manager swaps the buffer out and hands it to send(), which appends the records to each
 * level's file and uploads them with a summary when a server is set. The buffer and the files have
 * separate locks, so slow file work does not block recording. On the drawing side, prepare_draw()
 * sorts records into point arrays, which draw_prepared() then draws.
 */
#include "runtime/stats.hpp"

#include <GL/glew.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "foundation/diagnostics.hpp"
#include "foundation/filesystem.hpp"
#include "foundation/ksn_writer.hpp"
#include "foundation/preferences.hpp"
#include "foundation/string_utils.hpp"
#include "foundation/threading.hpp"
#include "level/load_level.hpp"

namespace stats {

namespace {

// The buffer and the sender's exit flag; record_event takes the mutex on any thread, the sender
// on its own. Made on first use, kept to the end of the process.
threading::mutex& buffer_mutex() {
    static threading::mutex* m = new threading::mutex;
    return *m;
}

// Like the mutex it is never deleted, so the end of the process cannot destroy it while a thread
// still uses it.
threading::condition& sender_wakeup() {
    static threading::condition* c = new threading::condition;
    return *c;
}

batch& buffer() {
    static batch* b = new batch;
    return *b;
}

bool sender_exits = false;

// Every read and write of a local statistics file: the sender appending, a download replacing,
// the editor reading.
threading::mutex& files_mutex() {
    static threading::mutex* m = new threading::mutex;
    return *m;
}

// The drawing arrays, x, y pairs; main thread only.
std::vector<float> move_lines, death_points, quit_points;

void add_point(std::vector<float>& v, const point& p) {
    v.push_back(float(p.x));
    v.push_back(float(p.y));
}

// Untextured client-array drawing in a colour; texturing and opaque white after.
void draw_untextured(GLenum mode, const std::vector<float>& v, int r, int g, int b, int a) {
    glDisable(GL_TEXTURE_2D);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glColor4ub(GLubyte(r), GLubyte(g), GLubyte(b), GLubyte(a));
    glVertexPointer(2, GL_FLOAT, 0, v.data());
    glDrawArrays(mode, 0, GLsizei(v.size() / 2));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glColor4ub(255, 255, 255, 255);
}

// Red is always full in draw_points(), so green 0 gives the red of deaths and 255 the yellow of
// quits.
void draw_one_point(const point& p, int green) {
    std::vector<float> v;
    add_point(v, p);
    draw_points(green, v);
}

// Empty when the id may name a file below the statistics folder, else what is wrong with it.
std::string file_id_problem(const std::string& id) {
    const std::string problem = level_name_problem(id);
    if (!problem.empty()) return problem;
    // The level names' check drops empty and blank parts; a file name may not have them.
    for (const std::string& part : util::split(id, '/', 0)) {
        if (part.empty() || part == ".") return "it has an empty or \".\" part";
    }
    return std::string();
}

// The caller holds the files lock. False when the file exists but cannot be taken whole, which
// leaves it alone rather than lose what it holds.
bool read_existing(const std::string& path, std::string* text) {
    text->clear();
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone counts as existing
    // and is not mistaken for a file still to be made. A missing file is a success with empty
    // text.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return true;
    const sys::read_status status = sys::read_regular_file(path, text, max_file_size);
    if (status == sys::read_status::ok) return true;
    diagnostics::out() << "STATS ERROR: " << path << " "
                       << sys::read_failure(status, max_file_size) << "\n";
    return false;
}

bool store(const std::string& path, const std::string& text) {
    if (sys::write_file(path, text)) return true;
    diagnostics::out() << "STATS ERROR: could not write " << path << "\n";
    return false;
}

}  // namespace

// The reverse of the write() methods: a node's name picks the type, so each id() must match the
// name tested here for its records to be read back. An unknown name is reported and gives null,
// which the caller has to check for. A load time that is not a number reads as 0.
record_ptr record::read(ksn::const_node_ptr node) {
    const std::string& name = node->name();
    if (name == "die") return std::make_shared<die_record>(point(node->attr("pos").str()));
    if (name == "quit") return std::make_shared<quit_record>(point(node->attr("pos").str()));
    if (name == "move") {
        return std::make_shared<player_move_record>(point(node->attr("src").str()),
                                                    point(node->attr("dst").str()));
    }
    if (name == "load") {
        return std::make_shared<load_level_record>(
            static_cast<int>(std::strtol(node->attr("ms").str().c_str(), nullptr, 10)));
    }
    diagnostics::out() << "UNRECOGNIZED STATS NODE: '" << name << "'\n";
    return nullptr;
}

ksn::node_ptr position_record::write() const {
    const ksn::node_ptr node = std::make_shared<ksn::node>(id());
    node->set_attr("pos", ksn::value(pos_.to_string()));
    return node;
}

void die_record::prepare_draw() const {
    add_point(death_points, pos_);
}

void die_record::draw() const {
    draw_one_point(pos_, 0);
}

void quit_record::prepare_draw() const {
    add_point(quit_points, pos_);
}

void quit_record::draw() const {
    draw_one_point(pos_, 255);
}

ksn::node_ptr player_move_record::write() const {
    const ksn::node_ptr node = std::make_shared<ksn::node>(id());
    node->set_attr("src", ksn::value(src_.to_string()));
    node->set_attr("dst", ksn::value(dst_.to_string()));
    return node;
}

// Two points are added per move because GL_LINES joins vertices in pairs: 3 moves make 12 floats,
// 6 vertices and 3 separate lines.
void player_move_record::prepare_draw() const {
    add_point(move_lines, src_);
    add_point(move_lines, dst_);
}

void player_move_record::draw() const {
    prepare_draw();
}

ksn::node_ptr load_level_record::write() const {
    const ksn::node_ptr node = std::make_shared<ksn::node>(id());
    node->set_attr("ms", ksn::value(std::to_string(ms_)));
    return node;
}

// Only stores the record; the sender is not woken, so records gather until its wait runs out or
// flush() is called.
void record_event(const std::string& level_id, const_record_ptr r) {
    threading::lock hold(buffer_mutex());
    buffer()[level_id].push_back(std::move(r));
}

void record_load_time(const std::string& level_id, int milliseconds) {
    record_event(level_id, std::make_shared<load_level_record>(milliseconds));
}

// Empties the buffer by a swap under the lock, so what is returned here will not reach the sender
// as well.
batch take_buffered() {
    batch taken;
    threading::lock hold(buffer_mutex());
    taken.swap(buffer());
    return taken;
}

// Ends in a slash when the folder is there and is empty when it is not, so callers can append a
// name directly after testing for empty.
std::string get_stats_dir() {
    const std::string dir = sys::get_dir(std::string(preferences::user_data_path()) + "stats");
    return dir.empty() ? dir : dir + "/";
}

// The id is checked before a folder is made or a path built, so a refused id leaves nothing on the
// disk. For "a/b" the folder "a" is made below the statistics folder and the path ends in "a/b";
// an id without a slash lies directly in the statistics folder. An empty result means failure,
// already reported.
std::string local_file_path(const std::string& level_id) {
    const std::string problem = file_id_problem(level_id);
    if (!problem.empty()) {
        diagnostics::out() << "STATS ERROR: NO STATISTICS FILE FOR LEVEL '" << level_id
                           << "': " << problem << "\n";
        return std::string();
    }
    std::string dir = get_stats_dir();
    const std::string::size_type slash = level_id.find('/');
    if (!dir.empty() && slash != std::string::npos) {
        dir = sys::get_dir(dir + level_id.substr(0, slash));
        if (!dir.empty()) dir += "/";
    }
    if (dir.empty()) {
        diagnostics::out() << "STATS ERROR: NO STATISTICS FILE FOR LEVEL '" << level_id
                           << "': its folder cannot be made\n";
        return std::string();
    }
    return dir + level_id.substr(slash == std::string::npos ? 0 : slash + 1);
}

std::string read_local_file(const std::string& level_id) {
    const std::string path = local_file_path(level_id);
    std::string text;
    if (path.empty()) return text;
    threading::lock hold(files_mutex());
    // A file that cannot be read gives the same empty text as a missing one; only the printed line
    // tells them apart.
    if (!read_existing(path, &text)) text.clear();
    return text;
}

// Appending reads the whole file and writes it back longer, and the files lock is held over both,
// or a download replacing the file in between would be overwritten with the old text.
bool append_to_local_file(const std::string& level_id, const std::string& text) {
    const std::string path = local_file_path(level_id);
    if (path.empty()) return false;
    threading::lock hold(files_mutex());
    std::string old;
    if (!read_existing(path, &old)) return false;
    // read_existing() takes no more than max_file_size bytes, so a file allowed to grow past that
    // could not be read or appended to again. Reaching the limit exactly is still accepted.
    if (old.size() + text.size() > max_file_size) {
        diagnostics::out() << "STATS ERROR: " << path << " would grow past " << max_file_size
                           << " bytes; its new records are not kept\n";
        return false;
    }
    return store(path, old + text);
}

bool replace_local_file(const std::string& level_id, const std::string& text) {
    const std::string path = local_file_path(level_id);
    if (path.empty()) return false;
    threading::lock hold(files_mutex());
    return store(path, text);
}

// The arrays are cleared first, or the records of the last call would be drawn again.
// draw_prepared() can then run each frame without walking the records.
void prepare_draw(const std::vector<const_record_ptr>& records) {
    move_lines.clear();
    death_points.clear();
    quit_points.clear();
    for (const const_record_ptr& r : records)
        r->prepare_draw();
}

void draw_prepared() {
    if (!move_lines.empty()) {
        // One pixel wide whatever the scene before left: water draws its surface two wide.
        glLineWidth(1);
        draw_untextured(GL_LINES, move_lines, 0, 0, 255, 128);
    }
    draw_points(0, death_points);
    draw_points(255, quit_points);
}

void draw_points(int green, const std::vector<float>& points) {
    if (points.empty()) return;
    // Left at 5, as every caller expects.
    glPointSize(5);
    draw_untextured(GL_POINTS, points, 255, green, 0, 255);
}

manager::manager() {
    {
        threading::lock hold(buffer_mutex());
        // An earlier manager leaves the flag true, so it is cleared before the new thread starts;
        // otherwise that thread would leave as soon as it found the buffer empty.
        sender_exits = false;
    }
    sender_.reset(new threading::thread(&send_thread));
}

manager::~manager() {
    {
        threading::lock hold(buffer_mutex());
        // The flag is set under the lock the sender holds between testing it and waiting, so the
        // wake-up cannot fall into that gap and be lost.
        sender_exits = true;
        sender_wakeup().notify_one();
    }
    sender_.reset();
}

// The sender's loop. It ends only when told to exit and the buffer is empty, so records still
// waiting at shutdown are sent first. With sending switched off it returns at once and nothing
// from the buffer is written or uploaded.
void send_thread() {
    if (!preferences::send_stats()) return;
    for (;;) {
        batch taken;
        {
            threading::lock hold(buffer_mutex());
            if (buffer().empty()) {
                // Tested before waiting, since a notification given while the thread was busy in
                // send() is not remembered by the condition.
                if (sender_exits) return;
                sender_wakeup().wait_timeout(buffer_mutex(), 600000);
                if (sender_exits && buffer().empty()) return;
            }
            // The swap leaves an empty buffer behind and the lock is released before send(), so
            // recording goes on during file and network work. After a timeout with nothing
            // recorded the batch is empty and send() returns at once.
            taken.swap(buffer());
        }
        send(taken);
    }
}

// Wakes the sender and returns without waiting for the records to be sent.
void flush() {
    sender_wakeup().notify_one();
}

// Each level gives two nodes in the upload, one with counts and one with the records themselves.
// The local file gets only the records.
void send(const batch& records) {
    if (records.empty()) return;
    const ksn::node_ptr root = std::make_shared<ksn::node>("stats");
    root->set_attr("version", ksn::value(preferences::version()));
    for (const auto& level : records) {
        // Counts by record id, which become attributes of the summary: two deaths and one move
        // give die="2" and move="1" if those are their ids.
        std::map<std::string, int> counts;
        for (const const_record_ptr& r : level.second)
            ++counts[r->id()];
        const ksn::node_ptr summary_level = std::make_shared<ksn::node>("level");
        summary_level->set_attr("id", ksn::value(level.first));
        summary_level->set_attr("type", ksn::value("summary"));
        const ksn::node_ptr summary = std::make_shared<ksn::node>("summary");
        summary->set_attr("user_id", ksn::value(std::to_string(preferences::get_unique_user_id())));
        for (const auto& count : counts)
            summary->set_attr(count.first, ksn::value(std::to_string(count.second)));
        summary_level->add_child(summary);
        root->add_child(summary_level);

        const ksn::node_ptr records_level = std::make_shared<ksn::node>("level");
        records_level->set_attr("id", ksn::value(level.first));
        std::string text;
        for (const const_record_ptr& r : level.second) {
            const ksn::node_ptr node = r->write();
            records_level->add_child(node);
            // The text gathers all of the level's records, so its file is read and rewritten once
            // per batch and not once per record.
            ksn::write(node, text);
        }
        root->add_child(records_level);
        append_to_local_file(level.first, text);
    }
    // The upload carries every level in one document and does not depend on whether the local
    // files took their records.
    if (!preferences::stats_server().empty()) upload(ksn::output(root), "upload-velmorin");
}

}  // namespace stats
