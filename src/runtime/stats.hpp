// Play statistics: where players died, quit and went in a level and how long it took to load.
// Records are buffered per level; a sender thread appends them to the level's local file in
// "stats/" of the per-user folder and uploads them to the statistics server when one is set
// (preferences::stats_server); the editor downloads a level's file and draws its records.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/geometry.hpp"
#include "foundation/ksn_node.hpp"

namespace threading {
class thread;
}

namespace stats {

class record;
typedef std::shared_ptr<record> record_ptr;
typedef std::shared_ptr<const record> const_record_ptr;

// Immutable once made; positions are level pixels.
class record {
public:
    // The record a node describes; null, reported, for an element of another name. Attributes
    // that do not parse read as (0, 0) or 0.
    static record_ptr read(ksn::const_node_ptr node);

    virtual ~record() {}
    // The kind, which is the element name of the node.
    virtual const char* id() const = 0;
    virtual ksn::node_ptr write() const = 0;
    // Adds the record's geometry to the arrays that draw_prepared draws.
    virtual void prepare_draw() const {}
    virtual void draw() const {}
    virtual point location() const = 0;
};

// A death or a quit: one position.
class position_record : public record {
public:
    ksn::node_ptr write() const override;
    point location() const override { return pos_; }

protected:
    explicit position_record(const point& pos) : pos_(pos) {}

    point pos_;
};

class die_record : public position_record {
public:
    explicit die_record(const point& pos) : position_record(pos) {}
    const char* id() const override { return "die"; }
    void prepare_draw() const override;
    void draw() const override;
};

class quit_record : public position_record {
public:
    explicit quit_record(const point& pos) : position_record(pos) {}
    const char* id() const override { return "quit"; }
    void prepare_draw() const override;
    void draw() const override;
};

class player_move_record : public record {
public:
    player_move_record(const point& src, const point& dst) : src_(src), dst_(dst) {}
    const char* id() const override { return "move"; }
    ksn::node_ptr write() const override;
    void prepare_draw() const override;
    void draw() const override;
    point location() const override { return src_; }
    const point& destination() const { return dst_; }

private:
    point src_, dst_;
};

class load_level_record : public record {
public:
    explicit load_level_record(int ms) : ms_(ms) {}
    const char* id() const override { return "load"; }
    ksn::node_ptr write() const override;
    point location() const override { return point(); }
    int milliseconds() const { return ms_; }

private:
    int ms_;
};

// Records by level id, each level's in the order they came.
typedef std::map<std::string, std::vector<const_record_ptr>> batch;

// Buffers the record for the sender; any thread. It does not wake the sender.
void record_event(const std::string& level_id, const_record_ptr r);
// A "load" record: how long constructing the level took (the level's hook).
void record_load_time(const std::string& level_id, int milliseconds);
// Takes everything buffered, leaving the buffer empty.
batch take_buffered();

// The local statistics folder followed by "/", made when missing; empty, reported, when it cannot
// be made.
std::string get_stats_dir();
// The local file of a level: the folder followed by the id, a package level's ("pkg/file") in a
// folder of its package. Empty, reported, for an id that could lead outside the folder (absolute,
// a "." or ".." part, an empty part, more than two parts) or a folder that cannot be made.
std::string local_file_path(const std::string& level_id);

// The local files are read and written under one lock, each write going to a temporary name and
// renamed over the file, so that the sender, a download and the editor never see half a file.
// Files over this size are neither read nor appended to.
const size_t max_file_size = 64u << 20;
// The file's text; empty when there is none or it cannot be read (reported).
std::string read_local_file(const std::string& level_id);
// False, reported, when the text could not be added or stored.
bool append_to_local_file(const std::string& level_id, const std::string& text);
bool replace_local_file(const std::string& level_id, const std::string& text);

// Drawing, main thread only, in the view's level coordinates: moves as blue lines, deaths as red
// and quits as yellow points.
void prepare_draw(const std::vector<const_record_ptr>& records);
void draw_prepared();
// Points of the colour (255, green, 0); nothing for an empty array.
void draw_points(int green, const std::vector<float>& points);

// Owns the sender thread from start-up to the end of the program. Destroying it wakes the sender,
// which appends and uploads what is still buffered before it ends; the destructor waits for that.
class manager {
public:
    manager();
    ~manager();
    manager(const manager&) = delete;
    manager& operator=(const manager&) = delete;

private:
    std::unique_ptr<threading::thread> sender_;
};

// The sender thread's body: nothing at all unless preferences::send_stats; otherwise it sends
// what is buffered each time it wakes (ten minutes at most, a flush, or the manager's end).
void send_thread();
// Appends each level's records to its local file, then uploads them as one document with a
// summary per level, when a statistics server is set.
void send(const batch& records);
// Wakes a waiting sender.
void flush();

// Each stage of a transfer (connecting, sending, the reply) gives up after this long, reporting
// it: 10000 ms unless set otherwise.
void set_time_limit(int milliseconds);
int time_limit();

// Posts the body to "/cgi-bin/" + command on the statistics server. True when the server answered
// with a 2xx status; anything else is reported ("STATS ERROR: ...") and false, as is a server that
// is not set.
bool upload(const std::string& body, const std::string& command);
// Fetches the level's statistics from the server into its local file; false, reported, on any
// failure, the local file then left as it was. Main thread.
bool download(const std::string& level_id);

}  // namespace stats
