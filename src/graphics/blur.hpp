// An object's motion-blur trail: each cycle it remembers a few copies of the object's picture
// spread between where the object was and where it is, and draws them fading cycle by cycle.
#pragma once

#include <deque>

class frame;

class blur_info {
public:
    // Opacities are factors of the object's own (1 = as opaque); granularity is the number of
    // copies recorded per cycle.
    blur_info(double alpha, double fade, int granularity);

    // Takes the three settings; the remembered copies stay.
    void copy_settings(const blur_info& other);
    // One cycle: fades the copies, drops faded ones from the front, records new ones. The frame
    // must outlive the trail.
    void next_frame(int start_x, int start_y, int end_x, int end_y, const frame& f, float rotation,
                    int time, bool face_right, bool upside_down);
    // Every copy, oldest first, in the current GL colour with its opacity scaled.
    void draw() const;
    // Nothing more to show: the owner drops the trail.
    bool destroyed() const { return granularity_ == 0 && copies_.empty(); }

    struct frame_to_draw {
        const frame* picture;
        int time;
        // Whole pixels.
        double x, y;
        bool face_right, upside_down;
        // Degrees.
        float rotation;
        double alpha;
    };
    // Oldest first.
    const std::deque<frame_to_draw>& copies() const { return copies_; }

    // The most copies a trail keeps: newer copies push the oldest out, so that a huge
    // granularity, or a fade that never lets a copy go, cannot exhaust memory.
    static const int max_copies = 10000;

private:
    double alpha_;
    double fade_;
    int granularity_;
    std::deque<frame_to_draw> copies_;
};
