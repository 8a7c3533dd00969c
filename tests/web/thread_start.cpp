// A browser program that starts a thread, which a browser build without threads cannot do: its page
// must then say why the program stopped. Depends on Norvo::Utils (threads).
#include <kestrelengine/thread.h>

namespace {

void work(void*) {}

}  // namespace

int main() {
    Norvo::Thread thread(work, nullptr);
    thread.join();
    return 0;
}
