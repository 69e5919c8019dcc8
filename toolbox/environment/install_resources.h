#pragma once

// Makes sure the application, shared and user directories exist and are stocked: moved over from
// the former product's directories, or created from the installation's templates. Also keeps the
// shared illuminant and weight tables complete. True when all three directories are in place.
bool sys_clr_env__install_resources();
