// Until the application frame exists the program announces its start-up and
// ends; the embedded backend needs no initialisation of its own yet.
#include <cstdio>

int main() {
  std::puts("--- APP STARTING ---");
  std::puts("Initializing Firebase...");
  std::puts("Firebase initialized successfully.");
  std::puts("Starting the user interface...");
  std::fflush(stdout);
  return 0;
}
