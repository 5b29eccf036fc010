// The camera monitor of the command center: the camera picture with the
// found page's outline over it (the overlay's white lines drawn in green),
// brightened by the capture flash. ViewParams = {flash, mask shown, 0, 0}.
common {
  uniform mat4 WorldViewProjectionMatrix;
  uniform sampler2D Sampler_Camera;
  uniform sampler2D Sampler_Overlay;
  uniform vec4 ViewParams;
}

vertex ScreenVS {
  layout(location = 0) in vec3 inPosition;
  layout(location = 3) in vec2 inTexCoord;
  out vec2 texCoord;
  void main() {
    gl_Position = WorldViewProjectionMatrix * vec4(inPosition, 1.0);
    texCoord = inTexCoord;
  }
}

fragment ScreenFS {
  in vec2 texCoord;
  out vec4 result;
  void main() {
    // The camera's 640 x 480 picture fills the top-left of its 1024 x 512
    // texture; the overlay covers the whole monitor.
    vec3 picture = texture(Sampler_Camera, texCoord * vec2(0.625, 0.9375)).rgb;
    float outline = texture(Sampler_Overlay, texCoord).r;
    vec3 colour = mix(picture * vec3(0.85, 0.95, 0.9), vec3(0.2, 1.0, 0.3), outline);
    // Scan lines, faintly.
    colour *= 0.92 + 0.08 * sin(texCoord.y * 480.0);
    result = vec4(mix(colour, vec3(1.0), ViewParams.x), 1.0);
  }
}

sampler Sampler_Camera {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

sampler Sampler_Overlay {
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
}

technique Main {
  pass P0 {
    VertexProgram = ScreenVS;
    FragmentProgram = ScreenFS;
  }
}
