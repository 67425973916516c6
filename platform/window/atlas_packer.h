#pragma once
// Places rectangles on a square page in shelves (rows of the tallest item so far). Good enough
// for glyphs and small sprite pictures, which come in few heights.
namespace rf::window {

class AtlasPacker {
 public:
  explicit AtlasPacker(int side) : side_(side) {}
  // The top-left corner for a w×h rectangle; false when the page is full.
  bool place(int w, int h, int& x, int& y);
  void clear() { shelf_x_ = shelf_y_ = shelf_h_ = 0; }
  int side() const { return side_; }

 private:
  int side_;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
};

}  // namespace rf::window
