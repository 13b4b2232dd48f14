// Stands in for the program as the tavrin: scheme's handler: the URL it is started with goes to
// the scheme handler, whose log line the test reads.
#include "bedrune/Logger.h"
#include "facetta/CustomURLSchemeHandler.h"

int main(int argc, char** argv) {
    bedrune::Logger::makeLogging(true);
    const auto handler = facetta::CustomURLSchemeHandler::create();
    handler->register_();
    for (int i = 1; i < argc; ++i) handler->handleURL(argv[i]);
    return 0;
}
