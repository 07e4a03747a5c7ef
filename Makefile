# The two commands a newcomer needs: `make run` and `make check`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: check run build deps configure bench format clean deb

check: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

run: build
	@BUILD_DIR=$(BUILD_DIR) tools/run-station.sh

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

configure: deps
	@test -f $(BUILD_DIR)/build.ninja || \
		cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

deps:
	@tools/install-deps.sh

# The Debian packages, in $(BUILD_DIR)/package: apt install ./$(BUILD_DIR)/package/*.deb
deb: build
	cd $(BUILD_DIR) && cpack --config CPackConfig.cmake -B package
	@ls $(BUILD_DIR)/package/*.deb

bench: build
	cd $(BUILD_DIR) && for b in bin/*_benchmarks; do $$b; done

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR)
