BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS  ?= $(shell nproc)

.PHONY: setup setup-tests build run test test-asan test-tsan clean

# The program's packages; the tests' own (FTP servers, an X server) only
# where the tests run.
setup:
	./scripts/setup.sh

setup-tests:
	./scripts/setup.sh --tests

build: setup
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/zevutility

test: setup-tests build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer
# (leaks included); the first finding fails its test.
test-asan: setup-tests
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEV_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --output-on-failure -j $(JOBS) --timeout 1800

# The FTP suites again under ThreadSanitizer; the first race fails its
# test. The transfers' disk workers are the program's only threads:
# elsewhere the sanitizer would watch Qt's own threads only (its thread
# pool, D-Bus), whose locks it cannot see. TSAN_TESTS=. runs every test.
# The suppressions name races inside Qt's own code only.
TSAN_TESTS ?= ftp
test-tsan: setup-tests
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEV_SANITIZE_THREAD=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && QT_QPA_PLATFORM=offscreen \
		TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/qt-tsan.supp \
		ctest --output-on-failure -j $(JOBS) --timeout 1800 -R '$(TSAN_TESTS)'

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
