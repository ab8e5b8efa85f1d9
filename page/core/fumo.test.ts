import { describe, expect, it } from "vitest";
import * as nucleo from "./index";

describe("core entry", () => {
  it("loads", () => {
    expect(typeof nucleo).toBe("object");
  });
});
