#!/usr/bin/python3
# Browser test of a program that stops: one that starts a thread in the browser build, which has none,
# ends with the reason the engine gives, shown on its page once. Usage: stopped_program_test.py FOLDER,
# the folder holding thread_start.html. Depends on page_support (Selenium, chromium, chromium-driver).
import sys

import page_support
from page_support import PageTest, poll

REASON = "Norvo: the platform refused to create a thread: this build has no threads"


class StoppedProgramTest(PageTest):
    def test_a_thread_that_cannot_start_gives_its_reason_on_the_page(self):
        self.open_page("thread_start.html")
        status = self.wait_for_state("failed", 60)
        self.assertEqual(status, "The program stopped: " + REASON + ". Reload the page to start again.")
        # Later errors of the stopped program change nothing.
        ok, _ = poll(1, self.browser.state, lambda s: s[1] != status)
        self.assertFalse(ok, "the message changed to %r" % (self.browser.state(),))


if __name__ == "__main__":
    sys.exit(page_support.main())
