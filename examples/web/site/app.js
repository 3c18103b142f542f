// Fetches a JSON file and an image of the set, and writes what it got into the page.
"use strict";

async function show() {
  const status = document.getElementById("status");
  const image = document.getElementById("image");
  try {
    const response = await fetch("data.json");
    const data = await response.json();
    status.textContent = "json: " + data.greeting + ", " + data.files.length + " files listed";
  } catch (error) {
    status.textContent = "json failed: " + error;
  }
  try {
    const response = await fetch("img/dot.png");
    const bytes = new Uint8Array(await response.arrayBuffer());
    const type = response.headers.get("Content-Type");
    image.textContent = "image: " + bytes.length + " bytes of " + type +
      (bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47 ? ", a PNG" : ", not a PNG");
  } catch (error) {
    image.textContent = "image failed: " + error;
  }
}

show();
