# The two commands a newcomer needs: `make demo` and `make test`. Both install what is missing.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX ?= $(HOME)/.local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CXX_FILES = $(shell git ls-files '*.cpp' '*.h')

.PHONY: all deps configure build test demo bench format format-check lint install

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

format:
	@clang-format -i $(CXX_FILES)

format-check:
	@clang-format --dry-run -Werror $(CXX_FILES)

lint: build
	@cmake --build $(BUILD) --target all_qmllint

test: build format-check lint
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo $(BUILD)

bench: build
	@scripts/bench $(BUILD)

install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)
	@scripts/install-desktop-entry $(PREFIX)
