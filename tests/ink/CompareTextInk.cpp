// Compares where a few of the editor's texts put their ink in two sets of
// screenshots (the Linux and the Windows build's), size by size: the top,
// height, left and right edge of each text must agree within a pixel.
//
// usage: vorlane_text_ink <reference dir> <other dir> <reference name> <other name> WxH...
// Reads editor-WxH.png from both directories; exits 1 on any difference.

#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
struct Image
{
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    unsigned channel (int x, int y, int c) const { return rgb[3 * (size_t (y) * size_t (width) + size_t (x)) + size_t (c)]; }
};

bool readPng (const std::string& path, Image& image)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;

    if (! png_image_begin_read_from_file (&png, path.c_str()))
        return false;

    png.format = PNG_FORMAT_RGB;
    image.width = int (png.width);
    image.height = int (png.height);
    image.rgb.resize (PNG_IMAGE_SIZE (png));

    if (! png_image_finish_read (&png, nullptr, image.rgb.data(), 0, nullptr))
    {
        png_image_free (&png);
        return false;
    }

    return true;
}

constexpr unsigned background = 0x1f;

// A text: where it is at the design size (620 x 420), and what counts as its ink.
struct Text
{
    const char* name;
    double x, y, w, h;
    bool bright; // drawn in the near-white foreground, not the dim caption colour
};

// The title (its area holds the dim maker label too, which the brightness
// rule leaves out), the first knob's caption, and the Bypass toggle's text
// inside its outlined pill.
const Text texts[] = {
    { "title VORLANE", 0, 0, 620, 60, true },
    { "caption", 30, 190, 112, 16, false },
    { "BYPASS", 244 + 15, 374 + 4, 132 - 30, 28 - 8, true },
};

struct Ink
{
    bool found = false;
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive edges
};

Ink inkOf (const Image& image, const Text& text)
{
    const double s = image.width / 620.0;
    const int x0 = int (std::lround (text.x * s)), y0 = int (std::lround (text.y * s));
    const int x1 = std::min (image.width, int (std::lround ((text.x + text.w) * s)));
    const int y1 = std::min (image.height, int (std::lround ((text.y + text.h) * s)));
    Ink ink;

    for (int y = y0; y < y1; ++y)
    {
        for (int x = x0; x < x1; ++x)
        {
            const auto g = image.channel (x, y, 1);
            const bool isInk = text.bright ? g > 0x80 : g > background + 0x18;

            if (! isInk)
                continue;

            if (! ink.found)
                ink = { true, x, y, x, y };

            ink.left = std::min (ink.left, x);
            ink.right = std::max (ink.right, x);
            ink.top = std::min (ink.top, y);
            ink.bottom = std::max (ink.bottom, y);
        }
    }

    return ink;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 6)
    {
        std::fprintf (stderr, "usage: %s <reference dir> <other dir> <reference name> <other name> WxH...\n", argv[0]);
        return 2;
    }

    const std::string dirs[] = { argv[1], argv[2] };
    const std::string names[] = { argv[3], argv[4] };
    int failures = 0;

    for (int i = 5; i < argc; ++i)
    {
        const std::string file = std::string ("editor-") + argv[i] + ".png";
        Image images[2];

        for (int b = 0; b < 2; ++b)
        {
            if (! readPng (dirs[b] + "/" + file, images[b]))
            {
                std::printf ("FAILED: cannot read %s/%s\n", dirs[b].c_str(), file.c_str());
                ++failures;
            }
        }

        if (images[0].rgb.empty() || images[1].rgb.empty())
            continue;

        if (images[0].width != images[1].width || images[0].height != images[1].height)
        {
            std::printf ("FAILED: %s is %dx%d in %s, %dx%d in %s\n", file.c_str(), images[0].width, images[0].height,
                         names[0].c_str(), images[1].width, images[1].height, names[1].c_str());
            ++failures;
            continue;
        }

        std::printf ("%s\n  %-14s %-8s %4s %4s %6s %4s %5s %5s\n", argv[i], "text", "build", "top", "left",
                     "height", "width", "right", "bottom");

        for (const auto& text : texts)
        {
            Ink ink[2];

            for (int b = 0; b < 2; ++b)
            {
                ink[b] = inkOf (images[b], text);

                if (ink[b].found)
                    std::printf ("  %-14s %-8s %4d %4d %6d %5d %5d %5d\n", text.name, names[b].c_str(), ink[b].top,
                                 ink[b].left, ink[b].bottom - ink[b].top + 1, ink[b].right - ink[b].left + 1,
                                 ink[b].right, ink[b].bottom);
                else
                    std::printf ("  %-14s %-8s no ink\n", text.name, names[b].c_str());
            }

            if (! ink[0].found || ! ink[1].found)
            {
                std::printf ("FAILED: %s at %s: no ink in one of the pictures\n", text.name, argv[i]);
                ++failures;
                continue;
            }

            // Top, height, left and right within a pixel: the right edge holds
            // the advances of every letter before the last.
            const auto off = [] (int a, int b) { return std::abs (a - b) > 1; };
            const int h0 = ink[0].bottom - ink[0].top, h1 = ink[1].bottom - ink[1].top;

            if (off (ink[0].top, ink[1].top) || off (h0, h1) || off (ink[0].left, ink[1].left)
                || off (ink[0].right, ink[1].right))
            {
                std::printf ("FAILED: %s at %s: the ink differs by more than a pixel\n", text.name, argv[i]);
                ++failures;
            }
        }
    }

    std::printf ("text ink: %s\n", failures == 0 ? "same within a pixel" : "FAILED");
    return failures == 0 ? 0 : 1;
}
