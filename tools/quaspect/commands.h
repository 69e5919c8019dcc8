#pragma once

// Options every command sees.
struct tool_options {
    bool json = false;
};

// Prints the component's four About properties, read through its interface.
int command__about(const tool_options& options);
