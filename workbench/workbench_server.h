#pragma once

// The web workbench: an HTTP server that recolours the LCh images of one directory with the
// colours of the colour files beside them, through the image-support component.
//
//   GET /                  the page (plain HTML, CSS and JavaScript from the page directory)
//   GET /api/images        the LCh images: size, objects, the principal object; or why not
//   GET /api/colours       a swatch for every colour of every colour file
//   GET /api/render        ?image=NAME&COLOUR [&illuminant=&observer=&object=ID
//                          &device=monitor|printer&adapt=0|1&mark=0|1]: the recoloured image
//                          as PNG, its share in gamut and caption colour in headers
//   GET /api/original      ?image=NAME [&illuminant=&observer=&device=&adapt=&mark=]: the image
//                          as it is stored
//   GET /api/object        ?image=NAME&x=&y=: the displayed object at the pixel
//   GET /api/curve         ?COLOUR [&illuminant=&observer=]: the synthetic curve as SVG
//   GET /api/colour        ?COLOUR [&illuminant=&observer=]: the colour as X, Y, Z, L, a, b
//                          and an sRGB hex, in JSON
//
// COLOUR is one of the forms of the tool's colours (see colour_target.h): X=&Y=&Z=, lab=L,a,b,
// lch=L,C,h (degrees), srgb=rrggbb, or colour=FILE of the directory with index=N or name=NAME.
//
// Bad requests get a JSON error {"error": "..."} with a 4xx status. Nothing in the directory is
// ever written.

#include <filesystem>
#include <memory>
#include <string>

struct workbench_settings {
    std::filesystem::path directory;
    std::filesystem::path page; // index.html, workbench.css and workbench.js
    std::string address = "127.0.0.1";
    int port = 8080; // 0: any free port
    unsigned workers = 8;
};

class workbench_server {
public:
    // Opens the directory, reads the page, starts the library and creates the component; throws
    // std::runtime_error with the reason when one of them fails.
    explicit workbench_server(const workbench_settings& settings);
    ~workbench_server();
    workbench_server(const workbench_server&) = delete;
    workbench_server& operator=(const workbench_server&) = delete;

    // Binds the address; answers the port (the one chosen for port 0). Throws on failure.
    int bind();
    // The URL of the page once bound.
    std::string url() const;
    // Serves until stop() is called; false when listening failed.
    bool run();
    // Whether run() is listening.
    bool running() const;
    // Ends run(); requests under way are answered first.
    void stop();

private:
    struct state;
    std::unique_ptr<state> state_;
};

// Serves until SIGINT or SIGTERM, telling the URL on standard error once it listens; answers the
// tool's exit status (0 after a clean stop). Both signals stay blocked in the calling thread.
int workbench__serve(const workbench_settings& settings);
